#!/usr/bin/env bash
# ./play.sh without a display: it must say so, end by itself, and report the
# home, the log, the screenshots, the kill and the frame rate it printed,
# all of which must exist.
set -uo pipefail
repo=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
if ! (cd "$repo" && ./play.sh) >"$out" 2>&1; then
  cat "$out"
  echo "FAIL: play.sh did not end with status 0"
  exit 1
fi
fail() {
  cat "$out"
  echo "FAIL: $*"
  exit 1
}
grep -q "^play: no display" "$out" || fail "it does not say that there is no display"
log=$(sed -n 's/^play: log: //p' "$out")
[[ -f "$log" ]] || fail "the log '$log' it names is not there"
shots=$(sed -n 's/^play: screenshot: //p' "$out")
[[ -n "$shots" ]] || fail "no screenshot named"
for shot in $shots; do
  # A 24-bit BMP of the 800 x 600 window, more than its header.
  [[ -f "$shot" && $(head -c 2 "$shot") == BM && $(stat -c %s "$shot") -gt 1000000 ]] ||
    fail "the screenshot '$shot' is not a full BMP"
done
grep -q "^play: Player Eliminates " "$out" || fail "no kill reported"
grep -q "Player Eliminates " "$log" || fail "the kill is not in the log"
grep "^play: " "$out" | awk '/Range cleared/ { cleared = 1 } cleared && / Eliminates / { bad = 1 } END { exit bad }' ||
  fail "the summary puts 'Range cleared' among the kills"
grep -q "^Player dies" "$log" && fail "the end of the game was logged as the player's death"
grep -Eq "^play: Average FPS: [0-9]+\.[0-9]+$" "$out" || fail "no frame rate reported"
grep -Eq "^Average FPS: [0-9]+\.[0-9]+$" "$log" || fail "no exit report in the log"
grep -Eq "^Average FPS: 0\.00$" "$log" && fail "the exit report counted no frames"
home=$(sed -n 's/^play: home: //p' "$out")
rm -rf "$home"
echo "play.sh without a display: ok"
