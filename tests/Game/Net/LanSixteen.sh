#!/bin/bash
# Sixteen machines and a server on a LAN (LanFixture.sh): a headless server
# and sixteen headless clients, each on a machine of its own, joining by
# "lan"; the pilot brain flies every ship and the match plays to a win. A
# seventeenth machine's client is refused: the server is full. Printed: the
# server's share of a core, its peak memory and the bytes it sent per client
# and second while the sixteen played.
#   LanSixteen.sh SIM DATA
# Needs root; exits 77 (reported as skipped) without it.
set -u
sim=$1 data=$2
. "$(dirname "$0")/LanFixture.sh"
clients=$(seq 1 16)
lan_start "$sim" srv $(printf 'c%d ' $clients) c17

export ZENDRAK_DEBUG_LOG=1
common=(--data "$data" --set net_game_name=Sixteen --set net_timeout=8 --set game_type=2
        --set game_maxscore=8 --set game_difficulty=3 --step-ms 16 --bot --dump)
{
    echo '# the server starts the match once the clients are in, and ends the game once it is won'
    for t in $(seq 12000 2000 150000); do printf '%d down enter\n%d up enter\n' "$t" $((t + 100)); done
} > "$work/enter.txt"
in_ns srv timeout 200 "$sim" "${common[@]}" --serve --input "$work/enter.txt" --steps 11000 --set player_team=3 \
    Arena > "$work/server.out" 2> "$work/server.err" &
await "$work/server.err" "Server address is $lan_subnet.1:" 20
for c in $clients; do
    in_ns "c$c" timeout 200 "$sim" "${common[@]}" --join lan --set player_name="Pilot $c" \
        --set player_team=$((c % 2 + 1)) --steps 11000 Arena > "$work/c$c.out" 2> "$work/c$c.err" &
done
for c in $clients; do await "$work/server.err" "Client $c connected" 60; done
echo "sixteen clients joined"

# The seventeenth finds the server full.
in_ns c17 timeout 60 "$sim" "${common[@]}" --join lan --set player_name=Late --steps 100 Arena \
    > "$work/c17.out" 2> "$work/c17.err"
grep -q "Could not connect - server is full" "$work/c17.err" || fail "the seventeenth was not refused"
await "$work/server.err" "Client not connected - server is full" 5
echo "the seventeenth was refused"

# The server's work while the sixteen play: CPU time and the bytes its link
# carried over twenty seconds of the match.
server_pid=$(for pid in $(ip netns pids "${lan_prefix}srv"); do
    [ "$(cat /proc/$pid/comm)" = zendrak-sim ] && echo "$pid"; done)
[ -n "$server_pid" ] || fail "no server process"
await "$work/server.err" "Player respawns" 30
cpu() { awk '{ print $14 + $15 }' "/proc/$server_pid/stat"; }
sent() { ip -n "$lan_hub" -s -j link show vsrv | python3 -c 'import json, sys; print(json.load(sys.stdin)[0]["stats64"]["rx"]["bytes"])'; }
cpu0=$(cpu) sent0=$(sent) t0=$(date +%s.%N)
sleep 20
cpu1=$(cpu) sent1=$(sent) t1=$(date +%s.%N)
peak=$(sed -n 's/^VmHWM:[[:space:]]*//p' "/proc/$server_pid/status")
awk -v c0="$cpu0" -v c1="$cpu1" -v s0="$sent0" -v s1="$sent1" -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" \
    -v peak="$peak" 'BEGIN { s = t1 - t0;
    printf "server at 16 clients: %.1f%% of a core, peak memory %s, %.1f kB/s sent per client\n",
        100 * (c1 - c0) / hz / s, peak, (s1 - s0) / s / 16 / 1000 }'

wait
grep -q "alliance wins the game" "$work/server.out" || fail "nobody won"
grep "alliance wins" "$work/server.out"
grep -E "timed out|dropped|closed the connection" "$work/server.err" && fail "the server dropped a client"
for c in $clients; do
    grep -q "Lost connection" "$work/c$c.err" && fail "client $c lost the server"
    grep -q "^match client=[0-9]* running=0 winner=[0-3] .* ended=1" "$work/c$c.out" || fail "client $c did not see the win"
    lan_worlds_agree "$work/server.out" "$work/c$c.out" "$lan_position_tolerance"
done
echo PASS
