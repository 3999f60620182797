#!/bin/bash
# A match over a poor link: a headless server (zendrak-sim --serve, two bots
# of its own) and two headless clients that reach it through the link relay
# (LinkRelay.py), every ship flown by the pilot brain, on loopback and ports
# the system has free.
#   LanLinks.sh SIM DATA RTT_MS JITTER_MS RATE_KBIT STALL_S
# RATE_KBIT 0 is no throttle; STALL_S > 0 stops the link that long once the
# match runs. The match plays to a win, nobody is dropped (the stall is
# shorter than the time-out), and every client's world agrees with the
# server's at the end: the objects, where the ships are, the scores.
set -u
sim=$1 data=$2 rtt=$3 jitter=$4 rate=$5 stall=$6
here=$(cd "$(dirname "$0")" && pwd)
. "$here/LanFixture.sh"
timeout_s=5

. "$(dirname "${BASH_SOURCE[0]}")/../../FreePorts.sh"
read -r game_port lan_port < <(free_ports)
export ZENDRAK_DEBUG_LOG=1
common=(--data "$data" --set net_game_name=Links --set net_timeout=$timeout_s --set game_type=2
        --set net_port="$game_port" --set net_lan_port="$lan_port" --set net_broadcast=127.255.255.255
        --set game_maxscore=3 --set game_difficulty=3 --step-ms 16 --bot --dump)
{
    echo '# the server starts the match, and ends the game once it is won'
    for t in $(seq 2000 2000 110000); do printf '%d down enter\n%d up enter\n' "$t" $((t + 100)); done
} > "$work/enter.txt"
timeout 150 "$sim" "${common[@]}" --serve --bots 2 --input "$work/enter.txt" --steps 7000 --set player_team=2 \
    Arena > "$work/server.out" 2> "$work/server.err" &
games=($!)
await "$work/server.err" "Server address is" 20

mkfifo "$work/relay-commands"
python3 "$here/LinkRelay.py" --listen 127.0.0.1:0 --to 127.0.0.1:"$game_port" --rtt "$rtt" --jitter "$jitter" \
    --rate "$rate" --lifetime 160 < "$work/relay-commands" > "$work/relay.out" 2>&1 &
exec 3> "$work/relay-commands"
await "$work/relay.out" "relay listening on" 10
relay=$(sed -n 's/.*listening on \(.*\)$/\1/p' "$work/relay.out")
echo "link: round trip $rtt ms +- $jitter ms, $rate kbit/s (0: any), stall $stall s; relay on $relay"

for who in Alice:1 Bob:2; do
    timeout 150 "$sim" "${common[@]}" --join "$relay" --set player_name="${who%:*}" --set player_team="${who#*:}" \
        --steps 7000 Arena > "$work/${who%:*}.out" 2> "$work/${who%:*}.err" &
    games+=($!)
done
for n in 1 2; do await "$work/server.err" "Client $n connected" 30; done
if [ "$stall" != 0 ]; then
    sleep 4
    grep -q "alliance wins" "$work/server.out" && fail "the match was won before the stall"
    echo "stall $stall" >&3
    echo "the link stalls for $stall s"
fi
wait "${games[@]}"
exec 3>&-
wait

grep -q "alliance wins the game" "$work/server.out" || fail "nobody won"
grep "alliance wins" "$work/server.out"
grep -q "^match client=0 running=0 winner=[0-3] .* ended=1" "$work/server.out" || fail "the server did not end the won game"
grep -E "timed out|dropped|closed the connection|disconnected" "$work/server.err" && fail "the server dropped a client"
for who in Alice Bob; do
    grep -q "Lost connection" "$work/$who.err" && fail "$who lost the server"
    grep -q "^match client=[12] running=0 winner=[0-3] .* ended=1" "$work/$who.out" || fail "$who did not see the win"
    lan_worlds_agree "$work/server.out" "$work/$who.out" "$lan_position_tolerance"
done
grep "relay carried" "$work/relay.out"
echo PASS
