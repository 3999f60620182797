#!/bin/bash
# A LAN of machines (LanFixture.sh): a headless server (zendrak-sim --serve)
# on one, Alice, Bob and Carol on three others, joining by "lan": they find
# the server through the subnet's broadcast address. The pilot brain flies
# every ship (--bot; hard pilots, who break off late: pilots that all break
# off with no repair kit in reach never fight again), two bots join on the
# server, and the match plays to a win (three kills). Alice's link
# is slow: a token-bucket shaper at 256 kbit/s (this machine's kernel has no
# netem). Carol's machine vanishes mid-match (link cut, processes killed: no
# FIN reaches the server), and the server lets her go after the time-out
# while the others play on. At the end every client's world is the server's.
#   LanNamespaces.sh SIM DATA
# Needs root; exits 77 (reported as skipped) without it.
set -u
sim=$1 data=$2
. "$(dirname "$0")/LanFixture.sh"
lan_start "$sim" srv c1 c2 c3

# Alice's slow link, shaped where her machine sends and where the bridge
# sends to her.
tc -n "${lan_prefix}c1" qdisc add dev eth0 root tbf rate 256kbit burst 4kb latency 400ms || fail "no shaper"
tc -n "$lan_hub" qdisc add dev vc1 root tbf rate 256kbit burst 4kb latency 400ms || fail "no shaper"
echo "Alice's link: tbf 256 kbit/s"

export ZENDRAK_DEBUG_LOG=1
common=(--data "$data" --set net_game_name=LanTest --set net_timeout=4 --set game_type=2
        --set game_maxscore=3 --set game_difficulty=3 --step-ms 16 --bot --dump)
# The server starts the match at 2 s; once it is won, its next Enter ends the
# game (one every 2 s; they do nothing while the match runs).
{
    echo '# the server starts the match, and ends the game once it is won'
    for t in $(seq 2000 2000 110000); do printf '%d down enter\n%d up enter\n' "$t" $((t + 100)); done
} > "$work/enter.txt"
in_ns srv timeout 150 "$sim" "${common[@]}" --serve --bots 2 --input "$work/enter.txt" --steps 7000 \
    --set player_team=2 Arena > "$work/server.out" 2> "$work/server.err" &
await "$work/server.err" "Server address is $lan_subnet.1:" 10

client() { # machine, name, team
    in_ns "$1" timeout 150 "$sim" "${common[@]}" --join lan --set player_name="$2" --set player_team="$3" \
        --steps 7000 Arena > "$work/$2.out" 2> "$work/$2.err" &
}
client c1 Alice 1
client c2 Bob 2
client c3 Carol 1
for n in 1 2 3; do await "$work/server.err" "Client $n connected" 20; done
await "$work/Carol.err" "Total texture memory" 20
carol=$(sed -n 's/^Connected to server, client id=\([0-9]*\)$/\1/p' "$work/Carol.err")
[ -n "$carol" ] || fail "Carol has no client id"
sleep 3

# Carol's machine vanishes: its link goes first, so no FIN or RST leaves it.
ip -n "$lan_hub" link set vc3 down
for pid in $(ip netns pids "${lan_prefix}c3"); do kill -9 "$pid" 2> /dev/null; done
gone=$(date +%s)
await "$work/server.err" "Network: client $carol timed out" 10
echo "Carol let go after $(($(date +%s) - gone)) s (time-out 4 s)"
await "$work/server.err" "Client $carol disconnected" 5
wait

grep -q "alliance wins the game" "$work/server.out" || fail "nobody won"
grep -q "^match client=0 running=0 winner=[0-3] .* ended=1" "$work/server.out" || fail "the server did not end the won game"
grep "alliance wins" "$work/server.out"
for who in Alice Bob; do
    grep -q "Searching for game \"LanTest\"" "$work/$who.err" || fail "$who did not search the LAN"
    grep -q "Connected to server, client id=[123]" "$work/$who.err" || fail "$who did not connect"
    grep -q "Lost connection" "$work/$who.err" && fail "$who lost the server"
    grep -q "^match client=[123] running=0 winner=[0-3] .* ended=1" "$work/$who.out" || fail "$who did not see the win"
    grep -q "^object [0-9]* Carol " "$work/$who.out" && fail "Carol's ship outlived her on $who's side"
    lan_worlds_agree "$work/server.out" "$work/$who.out" "$lan_position_tolerance"
done
grep -q "^object [0-9]* Carol " "$work/server.out" && fail "Carol's ship outlived her on the server"
echo PASS
