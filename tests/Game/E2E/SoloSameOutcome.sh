#!/bin/bash
# The headless runner and the windowed game play Solo with the pilot brain
# for the player, one seed, normal difficulty, and reach the same outcome:
# the same message lines (kills, deaths, waves), the same result and the
# same summary of time, kills and ships lost. The windowed run ends by
# itself once the mission is decided (a --bot game started at once).
#   SoloSameOutcome.sh ZENDRAK ZENDRAK_SIM
set -u
zendrak=$1 sim=$2
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
fail() {
    echo "--- runner"; tail -n 30 "$work/sim.txt"
    echo "--- game"; grep -v LoadSound "$work/game/Vexo.log" 2>/dev/null | tail -n 30
    echo "FAIL: $*"
    exit 1
}
# What both show of the fight: kills, losses, waves and the result.
outcome() { grep -E 'Eliminates|respawns|^Wave |^Mission |^Time [0-9]' "$1"; }

"$sim" --bot --set game_seed=1 --set game_difficulty=2 Solo --steps 40000 > "$work/sim.txt" 2>&1 ||
    fail "the runner failed"
grep -q '^Mission complete$\|^Mission failed$' "$work/sim.txt" || fail "the runner's mission was not decided"

mkdir -p "$work/game"
timeout 600 xvfb-run -a -s "-screen 0 640x480x24" "$zendrak" --home "$work/game" --size 640x480 \
    --single Solo --bot --set game_seed=1 --set music=0 --seconds 500 > "$work/game/out.txt" 2>&1 ||
    fail "the game failed"
grep -q 'Game ends' "$work/game/Vexo.log" || fail "the game did not end by itself"

outcome "$work/sim.txt" > "$work/sim.outcome"
outcome "$work/game/Vexo.log" > "$work/game.outcome"
[ -s "$work/sim.outcome" ] || fail "the runner showed no outcome"
diff "$work/sim.outcome" "$work/game.outcome" > "$work/diff.txt" || { cat "$work/diff.txt"; fail "the outcomes differ"; }
echo "same outcome: $(grep '^Time' "$work/sim.outcome")"
