#!/usr/bin/env bash
# Builds everything and starts the game (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/bootstrap.sh
build_dir=${ZENDRAK_BUILD_DIR:-build}
game="$build_dir/bin/zendrak"
if [[ ! -x "$game" ]]; then
  echo "play: the game itself is not built yet; built so far:"
  find "$build_dir/lib" "$build_dir/bin" -maxdepth 1 -type f \( -name '*.so*' -o -perm -u+x \) 2>/dev/null | sort | sed 's/^/  /'
  echo "play: meanwhile, look at a ship: $build_dir/bin/vexo-view --data $build_dir/data $build_dir/data/Models/Ships/Wasp.mdl"
  exit 0
fi
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$game" "$@"
fi
exec "$game" "$@"
