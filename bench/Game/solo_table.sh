#!/bin/sh
# The Solo table: the pilot brain flies the player's ship (--bot) through
# the Solo mission for seeds 1..5 at each difficulty, and the table says
# which runs the player won. Not a timed test: the runner steps game time.
#
#   bench/Game/solo_table.sh [ZENDRAK_SIM] [STEPS]
#
# ZENDRAK_SIM defaults to build/bin/zendrak-sim, STEPS to 40000 (16 ms each:
# about ten minutes of game time).
sim=${1:-build/bin/zendrak-sim}
steps=${2:-40000}
[ -x "$sim" ] || { echo "no runner at $sim" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for d in 1 2 3; do
    for n in 1 2 3 4 5; do
        "$sim" --bot --set game_seed=$n --set game_difficulty=$d Solo --steps "$steps" >"$out/$d-$n" 2>&1 &
    done
    wait
done
printf "%-11s" difficulty
for n in 1 2 3 4 5; do printf '%-22s' "seed $n"; done
printf 'won\n'
for d in 1 2 3; do
    printf "%-11s" $d
    won=0
    for n in 1 2 3 4 5; do
        f="$out/$d-$n"
        if grep -q '^Mission complete$' "$f"; then
            cell=won
            won=$((won + 1))
        elif grep -q '^Mission failed$' "$f"; then
            cell=lost
        else
            cell=open
        fi
        detail=$(sed -n 's/^Time \([0-9:]*\)  Kills \([0-9]*\)  Ships lost \([0-9]*\).*/\1 k\2 d\3/p' "$f" | head -n 1)
        printf '%-22s' "$cell ${detail}"
    done
    printf '%d/5\n' $won
done
