#!/usr/bin/env bash
# The settings page, driven by replayed input from the main menu: it changes
# the window size, the volumes, the mouse, the pad's dead zone and the
# difficulty, binds two keys (the second one taken by another action: the
# conflict is shown and logged), and leaving it writes the settings file. A
# second start opens the page again and leaves it: what the file holds was
# read back, or leaving would have written the defaults.
#
#   SettingsPage.sh ZENDRAK [SHOT_DIR]   (screenshots of the page kept in SHOT_DIR)
set -uo pipefail
game=$1
shots=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/zendrak-settings.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  [[ -f "$work/home/Vexo.log" ]] && tail -n 40 "$work/home/Vexo.log"
  exit 1
}

# One press of a key at time t (ms), held 40 ms.
press() { echo "$1 down $2"; echo "$(($1 + 40)) up $2"; }
{
  t=500
  for _ in 1 2 3 4 5 6 7; do press $t down; t=$((t + 100)); done # main page: Settings
  press $t enter; t=$((t + 300))
  press $t right; t=$((t + 100))                          # Resolution: 1024 x 768
  press $t down; t=$((t + 100)); t=$((t + 100))           # Full screen stays off
  press $t down; t=$((t + 100)); press $t left; t=$((t + 100))  # Music volume: 9
  press $t down; t=$((t + 100)); press $t left; t=$((t + 100))  # Sound volume: 9
  press $t down; t=$((t + 100)); press $t right; t=$((t + 100)) # Mouse sensitivity: 1.25
  press $t down; t=$((t + 100)); press $t enter; t=$((t + 100)) # Invert mouse: on
  press $t down; t=$((t + 100)); press $t right; t=$((t + 100)) # Pad dead zone: 0.20
  press $t down; t=$((t + 100)); press $t right; t=$((t + 100)) # Difficulty: Hard
  press $t down; t=$((t + 100))                                 # Forward
  press $t enter; t=$((t + 200)); press $t i; t=$((t + 200))
  for _ in $(seq 12); do press $t down; t=$((t + 100)); done    # Fire
  press $t enter; t=$((t + 200)); press $t d; t=$((t + 3000))   # d is Slide Right's too
  press $t escape; t=$((t + 500))                               # the page is left and saved
  press $t escape                                               # the main page quits
} >"$work/first.txt"

home=$work/home
# The frame shot is only looked at, never measured: it falls while the
# conflict is on the page at any frame rate the software renderer reaches.
"$game" --home "$home" --input "$work/first.txt" --seconds 40 --shot-at 420 "$work/page.bmp" \
  >"$work/out1" 2>&1 || { cat "$work/out1"; fail "the first run ended with an error"; }
log=$home/Vexo.log
config=$home/Config.lua
grep -q "^Settings: Fire bound to d; also on Slide Right" "$log" || fail "the binding's conflict was not logged"
grep -q "^Settings: Forward bound to i$" "$log" || fail "Forward was not bound to i"
grep -q "^Settings: written to .*Config.lua" "$log" || fail "leaving the page wrote no settings file"
check() {
  local pattern=$1 what=$2
  grep -Eq "$pattern" "$config" || { cat "$config"; fail "the settings file lacks $what"; }
}
check_all() {
  check '\["window_width"\] = 1024,' "the window width"
  check '\["window_height"\] = 768,' "the window height"
  check '\["window_fullscreen"\] = 0,' "the windowed mode"
  check '\["music"\] = 1,' "the music on"
  check '\["music_volume"\] = 9,' "the music volume"
  check '\["sound_volume"\] = 9,' "the sound volume"
  check '\["input_mouse_sensitivity"\] = 1\.25,' "the mouse sensitivity"
  check '\["input_mouse_invert"\] = 1,' "the inverted mouse"
  check '\["input_pad_deadzone"\] = 0\.2,' "the pad dead zone"
  check '\["game_difficulty"\] = 3,' "the difficulty"
  tr -d ' \n' <"$config" >"$work/flat"
  grep -q '\["Forward"\]={"i",}' "$work/flat" || grep -q '\["Forward"\]={\[1\]="i",}' "$work/flat" ||
    { cat "$config"; fail "the settings file lacks Forward = {\"i\"}"; }
  grep -q '\["Fire"\]={"d","mouse1",}' "$work/flat" || grep -q '\["Fire"\]={\[1\]="d",\[2\]="mouse1",}' "$work/flat" ||
    { cat "$config"; fail "the settings file lacks Fire = {\"d\", \"mouse1\"}"; }
}
check_all
# A slow build (the sanitizers') may leave the page before frame 420: the
# shot is kept when there is one, and only asked for when SHOT_DIR is given.
if [[ -f "$work/page.bmp" && $(head -c 2 "$work/page.bmp") == BM ]]; then
  [[ -n "$shots" ]] && mkdir -p "$shots" && cp "$work/page.bmp" "$shots/settings-page.bmp"
elif [[ -n "$shots" ]]; then
  fail "no screenshot of the page"
else
  echo "note: the page was left before frame 420; no screenshot"
fi

# The next start reads them: opening and leaving the page writes them again.
{
  t=500
  for _ in 1 2 3 4 5 6 7; do press $t down; t=$((t + 100)); done
  press $t enter; t=$((t + 800))
  press $t escape; t=$((t + 500))
  press $t escape
} >"$work/second.txt"
"$game" --home "$home" --input "$work/second.txt" --seconds 30 >"$work/out2" 2>&1 ||
  { cat "$work/out2"; fail "the second run ended with an error"; }
grep -q "^Settings: written to" "$log" || fail "the second run did not leave the page"
check_all
echo "settings page: PASS"
