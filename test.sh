#!/usr/bin/env bash
# Builds everything and runs every test; ends with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/bootstrap.sh
build_dir=${ZENDRAK_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
export ZENDRAK_NONINTERACTIVE=1 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1
run=(ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@")
if [[ -z "${DISPLAY:-}" ]]; then
  xvfb-run -a -s "-screen 0 1024x768x24" "${run[@]}"
else
  "${run[@]}"
fi
