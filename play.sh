#!/usr/bin/env bash
# Builds the game (its programs, its data and the tools that generate the
# data: no test, fuzz target or benchmark; ./test.sh builds those) and starts
# it at the main menu in a window. Without a display it says so and plays a short scripted single-player match under
# Xvfb instead (the practice range, replayed input that flies and fires),
# writing its screenshots and log into a fresh home, and tells what happened.
# Arguments go to zendrak.
set -euo pipefail
cd "$(dirname "$0")"
ZENDRAK_BUILD_TARGETS=zendrak-game ./scripts/bootstrap.sh
build_dir=${ZENDRAK_BUILD_DIR:-build}
game="$build_dir/bin/zendrak"
if [[ ! -x "$game" ]]; then
  echo "play: $game was not built" >&2
  exit 1
fi
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$game" "$@"
fi

echo "play: no display; playing a short scripted match under Xvfb instead"
home=$(mktemp -d "${TMPDIR:-/tmp}/zendrak-play.XXXXXX")
export ZENDRAK_NONINTERACTIVE=1 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1
status=0
xvfb-run -a -s "-screen 0 1024x768x24" "$game" --home "$home" --single Example \
  --input "$build_dir/data/Demo/PlayRange.txt" --seconds 14 "$@" || status=$?

log="$home/Vexo.log"
echo "play: home: $home"
echo "play: log: $log"
shots=("$home"/Screens/*.bmp)
if [[ -e "${shots[0]}" ]]; then
  for shot in "${shots[@]}"; do echo "play: screenshot: $shot"; done
else
  echo "play: no screenshots were written"
fi
if [[ -f "$log" ]]; then
  # The kills together, then what the level said of them.
  grep -E " Eliminates " "$log" | sed 's/^/play: /' || echo "play: no enemy was destroyed"
  grep -x "Range cleared" "$log" | sed 's/^/play: /' || true
  grep -E "^Average FPS" "$log" | sed 's/^/play: /' || true
fi
if ((status != 0)); then
  echo "play: zendrak ended with status $status" >&2
fi
exit "$status"
