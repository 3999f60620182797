#!/usr/bin/env bash
# A demo recorded by a windowed client and played back by the game.
#   DemoRoundTrip.sh ZENDRAK ZENDRAK_DEMO ZENDRAK_SIM DATA PORT
# A dedicated server runs a match that Carol (headless) is already playing;
# Alice (zendrak, dbg_demorecord=1) joins it and records it while Bob
# (headless) joins and leaves and the operator puts two eliminations on
# everyone's message line. zendrak-demo validates the demo against the
# level's objects (Carol's ship is created before any update names it);
# then the game plays it back: --start with net_machine_type=2, from the
# menu's "Demo playback", --demo FILE from a home set for Solo (the demo's
# own level, Arena, is played), and a damaged copy, which ends playback with
# a message and nothing else going wrong. PORT and PORT+1 are this test's own.
set -uo pipefail
zendrak=$1 tool=$2 sim=$3 data=$4 port=$5
lan=$((port + 1))
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/server" "$work/rec" "$work/sample/Samples" "$work/file" "$work/bad"
net=(--set net_port=$port --set net_lan_port=$lan)
game=(--set game_type=2 --set game_start_level=Arena)
# The lines every viewer of this match sees on the message line, in order.
lines=("Bob leaves the battle" "Alpha Eliminates BattleShip of Omega" "Omega Eliminates BattleShip of Alpha")

fail() {
  echo "--- server"; tail -n 20 "$work/server/out.txt"
  for d in rec sample menu file bad none; do
    echo "--- $d"; grep -v LoadSound "$work/$d/Vexo.log" 2>/dev/null | tail -n 25
  done
  echo "FAIL: $* (in $work)"
  exit 1
}
await() { # text file seconds
  for ((i = 0; i < $3 * 10; ++i)); do
    grep -qF "$1" "$2" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no '$1' in $2 within $3 s"
}
# The message lines of a log, in order, one per line.
message_lines() {
  grep -xF -e "${lines[0]}" -e "${lines[1]}" -e "${lines[2]}" "$1"
}
windowed() { # home seconds args...
  local home=$1 seconds=$2; shift 2
  timeout 120 xvfb-run -a -s "-screen 0 800x600x24" "$zendrak" --home "$home" --seconds "$seconds" \
    --set music=0 "$@" >"$home/out.txt" 2>&1
}

# ---- recording
mkfifo "$work/console"
timeout 120 "$zendrak" --home "$work/server" --dedicated Arena --min-players 1 --seconds 90 "${net[@]}" \
  <"$work/console" >"$work/server/out.txt" 2>&1 &
server=$!
exec 3>"$work/console"
await "a match starts when 1 player has joined" "$work/server/out.txt" 30
objects=$(sed -n 's/.*Dedicated server: level .* (\([0-9]*\) level objects).*/\1/p' "$work/server/out.txt")
[ -n "$objects" ] || fail "the server did not say how many objects its level has"
# Carol plays until the server ends.
timeout 120 "$sim" --data "$data" "${net[@]}" "${game[@]}" --join 127.0.0.1:$port --set player_name=Carol \
  --steps 100000 --step-ms 16 Arena >"$work/carol.txt" 2>&1 &
await "Carol joined (client 1" "$work/server/out.txt" 60
await "Match 1 starts" "$work/server/out.txt" 10

windowed "$work/rec" 16 "${net[@]}" "${game[@]}" --set dbg_demorecord=1 --join 127.0.0.1:$port --name Alice &
alice=$!
await "Alice joined (client 2" "$work/server/out.txt" 60
await "Recording demo Samples/Sample-2.frd" "$work/rec/Vexo.log" 10
timeout 60 "$sim" --data "$data" "${net[@]}" "${game[@]}" --join 127.0.0.1:$port --set player_name=Bob \
  --steps 150 --step-ms 16 Arena >"$work/bob.txt" 2>&1
grep -q "^match client=3 running=1" "$work/bob.txt" || fail "Bob did not join: $(tail -n 5 "$work/bob.txt")"
sleep 1
echo 'SetMessage(MSG_ELIMINATE, "Alpha", "Omega", NetClass_Player)' >&3
sleep 1
echo 'SetMessage(MSG_ELIMINATE, "Omega", "Alpha", NetClass_Player)' >&3
wait $alice || fail "the recording client ended with status $?"
kill -TERM $server
wait $server
exec 3>&-

recorded=$(message_lines "$work/rec/Vexo.log")
[ "$recorded" = "$(printf '%s\n' "${lines[@]}")" ] || fail "the recorder's message lines: '$recorded'"
demo="$work/rec/Samples/Sample-2.frd"
[ -s "$demo" ] || fail "no demo was recorded"
"$tool" --check --objects "$objects" "$demo" >"$work/check.txt" 2>&1 ||
  fail "zendrak-demo rejects the recording: $(cat "$work/check.txt")"
"$tool" "$demo" | sed -n 2p | grep -q NETMSG_GAMENAME || fail "the demo does not start by naming its level"

# ---- the mode's sample, played by --start on a demo machine
cp "$demo" "$work/sample/Samples/Sample-2.frd"
windowed "$work/sample" 22 "${game[@]}" --start --set net_machine_type=2 || fail "--start playback: status $?"
grep -q "Playing demo Samples/Sample-2.frd" "$work/sample/Vexo.log" || fail "--start did not play the sample"
[ "$(message_lines "$work/sample/Vexo.log")" = "$recorded" ] || fail "--start playback showed other message lines"
grep -q "End of demo " "$work/sample/Vexo.log" || fail "--start playback did not reach the end"
grep -qE "Connecting to server|Searching for game" "$work/sample/Vexo.log" && fail "a playback connected"

# ---- the mode's sample, chosen in the menu: role row to "Demo playback"
# (one step right of Server), down to Start, Enter
mkdir -p "$work/menu/Samples"
cp "$demo" "$work/menu/Samples/Sample-2.frd"
{
  echo "300 down right"; echo "350 up right"
  for t in 500 600 700 800 900 1000; do echo "$t down down"; echo "$((t + 50)) up down"; done
  echo "1300 down enter"; echo "1350 up enter"
} >"$work/menu.txt"
ZENDRAK_INPUT_REPLAY="$work/menu.txt" windowed "$work/menu" 24 "${game[@]}" --set net_machine_type=1 ||
  fail "menu playback: status $?"
grep -q "Playing demo Samples/Sample-2.frd" "$work/menu/Vexo.log" || fail "the menu did not play the sample"
[ "$(message_lines "$work/menu/Vexo.log")" = "$recorded" ] || fail "menu playback showed other message lines"

# ---- any file, by --demo, from a new home (its settings name Solo)
cp "$demo" "$work/any.frd"
windowed "$work/file" 22 --demo "$work/any.frd" || fail "--demo playback: status $?"
grep -q 'game_start_level = "Solo"' "$work/file/Config.lua" || fail "the new home is not set for Solo"
grep -qF "Playing demo $work/any.frd" "$work/file/Vexo.log" || fail "--demo did not play the file"
grep -qF "The demo plays ELIMINATE on level Levels/Arena.lua" "$work/file/Vexo.log" ||
  fail "--demo did not play on the demo's own level"
[ "$(message_lines "$work/file/Vexo.log")" = "$recorded" ] || fail "--demo playback showed other message lines"

# ---- a damaged copy: the id of a record past the middle becomes 99
offset=$("$tool" "$demo" | awk 'NR > 1 && $1 ~ /^[0-9]+$/ { o[++n] = $1 } END { print o[int(n * 2 / 3)] }')
[ -n "$offset" ] || fail "zendrak-demo listed no records"
cp "$demo" "$work/bad.frd"
printf '\x63' | dd of="$work/bad.frd" bs=1 seek=$((offset + 8)) conv=notrunc status=none
"$tool" --check "$work/bad.frd" >/dev/null 2>&1 && fail "zendrak-demo accepts the damaged copy"
windowed "$work/bad" 22 "${game[@]}" --demo "$work/bad.frd" || fail "damaged playback: status $?"
grep -qE "Demo .*bad.frd: bad record at offset $offset .*; playback stopped" "$work/bad/Vexo.log" ||
  fail "the damaged demo did not end with its message"
grep -q "Game ends" "$work/bad/Vexo.log" || fail "the damaged playback did not end its game cleanly"
# ---- no demo at all: the player stays in the menu with the reason
mkdir -p "$work/none"
windowed "$work/none" 6 "${game[@]}" --start --set net_machine_type=2 || fail "missing demo: status $?"
grep -q "Could not open demo file Samples/Sample-2.frd" "$work/none/Vexo.log" || fail "no word of the missing demo"
grep -q "Could not start the configured game" "$work/none/Vexo.log" || fail "a missing demo started a game"
grep -q "Could not start level" "$work/none/Vexo.log" && fail "a missing demo was reported as a level"
grep -qE "Connecting to server|Searching for game" "$work/none/Vexo.log" && fail "a missing demo connected"
echo "demo round trip: ok"
