#!/bin/bash
# Headless servers and clients (zendrak-sim) on loopback.
#   MatchProcesses.sh SIM DATA CASE PORT
# CASE join: a server and two clients by address; the clients take part in
#   the running match and see the same objects at the same indices.
# CASE full: sixteen clients join, the seventeenth is refused.
set -u
sim=$1 data=$2 case=$3 port=$4
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
export ZENDRAK_DEBUG_LOG=1
net=(--set net_port=$port --set net_lan_port=$((port + 1)) --set net_broadcast=127.255.255.255
     --set net_game_name=MatchTest --set net_timeout=10)
fail() { echo "FAIL: $*"; for f in "$work"/*.out "$work"/*.err; do echo "--- $f"; grep -v LoadSound "$f" | tail -n 15; done; exit 1; }

server() { # steps, extra args
    local steps=$1; shift
    printf '# the server starts the match\n2500 down enter\n2600 up enter\n' > "$work/enter.txt"
    timeout 90 "$sim" --data "$data" "${net[@]}" --set game_type=2 --serve --input "$work/enter.txt" \
        --steps "$steps" --step-ms 16 --dump "$@" Arena > "$work/server.out" 2> "$work/server.err" &
    sleep 1
    grep -q "Server address is .*:$port" "$work/server.err" || fail "the server could not listen on $port"
}
client() { # name, steps, extra args
    local name=$1 steps=$2; shift 2
    timeout 90 "$sim" --data "$data" "${net[@]}" --join "127.0.0.1:$port" --set player_name="$name" \
        --steps "$steps" --step-ms 16 --dump "$@" Arena > "$work/$name.out" 2> "$work/$name.err" &
}

case $case in
join)
    server 600
    client Alice 300 --set player_team=2
    # A bad ship class and team from the wire are replaced on the server.
    client Bob 420 --set player_ship=NoSuchShip --set player_team=9
    wait
    for who in Alice Bob; do
        grep -q "Connected to server, client id=[12]" "$work/$who.err" || fail "$who did not connect"
        grep -q "^match client=[12] running=1 " "$work/$who.out" || fail "$who never saw the match run"
    done
    grep -q "Client 1 connected" "$work/server.err" || fail "server did not log the connection"
    grep -q "Client 2 disconnected" "$work/server.err" || fail "server did not log the leave"
    # Alice leaves first: she saw both ships, Bob then sees hers go. The
    # level's objects are the same on both.
    strip() { grep "^object" "$1" | sed 's/ health=.*//'; }
    level() { strip "$1" | awk '$2 < 13'; }
    diff <(level "$work/Alice.out") <(level "$work/Bob.out") > /dev/null || fail "level objects differ"
    strip "$work/Alice.out" | grep -q "^object 1[45] Alice class=1 client=[12]" || fail "Alice's ship missing"
    strip "$work/Alice.out" | grep -q "^object 1[45] Bob class=1 client=[12]" || fail "Bob's ship missing"
    strip "$work/Bob.out" | grep -q "^object 14 Bob class=1 client=[12]" || fail "Bob's ship not at 14"
    strip "$work/Bob.out" | grep -q " Alice " && fail "Alice's ship outlived her leaving"
    for who in Alice Bob; do
        strip "$work/$who.out" | grep -q "^object 13 Player class=1 client=0" || fail "server's ship not at 13"
    done
    ;;
full)
    server 1500
    for i in $(seq 1 16); do client "c$i" 700; sleep 0.2; done
    sleep 4
    client c17 50
    wait
    for i in $(seq 1 16); do
        grep -q "Connected to server, client id=" "$work/c$i.err" || fail "c$i did not connect"
    done
    grep -q "Could not connect - server is full" "$work/c17.err" || fail "the 17th was not refused"
    ;;
*) echo "unknown case $case"; exit 2 ;;
esac
echo PASS
