#!/bin/bash
# A LAN of machines: one network namespace per machine, each with its own
# address on a private test subnet, all on one bridge. The bridge lives in
# a namespace of its own (the hub), so nothing of the test touches the
# host's interfaces and no datagram of it can leave the namespaces it made.
#   LanNamespaces.sh SIM DATA
# A headless server (zendrak-sim --serve) runs on 10.213.0.1; Alice, Bob and
# Carol join by "lan", finding it through the subnet's broadcast address.
# Alice's link is slow (netem delay and loss when the kernel has it, else a
# token-bucket shaper at 256 kbit/s). Carol's machine vanishes mid-match
# (link cut, processes killed: no FIN reaches the server), and the server
# lets her go after the time-out while Alice and Bob play on.
# Needs root; exits 77 (reported as skipped) without it.
set -u
sim=$1 data=$2

if [ "$(id -u)" != 0 ]; then
    echo "skipped: needs root for network namespaces"
    exit 77
fi
if ! command -v ip > /dev/null || ! command -v tc > /dev/null; then
    echo "skipped: needs ip and tc (iproute2) for network namespaces"
    exit 77
fi

# Names carry a tag of the build directory, so that two builds' runs never
# meet; a run removes what an earlier run of the same build left behind.
tag=$(printf '%s' "$sim" | cksum | cut -c1-6)
prefix="zlan$tag-"
subnet=10.213.0
machines=(srv c1 c2 c3)
declare -A address=([srv]=$subnet.1 [c1]=$subnet.11 [c2]=$subnet.12 [c3]=$subnet.13)
work=$(mktemp -d)

remove_namespaces() {
    local ns pid
    for ns in $(ip netns list | awk '{print $1}' | grep "^$prefix"); do
        for pid in $(ip netns pids "$ns" 2> /dev/null); do kill -9 "$pid" 2> /dev/null; done
        ip netns del "$ns" 2> /dev/null
    done
}
cleanup() {
    kill $(jobs -p) 2> /dev/null
    remove_namespaces
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
remove_namespaces

fail() {
    echo "FAIL: $*"
    for f in "$work"/*.out "$work"/*.err; do echo "--- $f"; grep -v LoadSound "$f" | tail -n 20; done
    exit 1
}
hub="${prefix}hub"
in_ns() { local ns=$1; shift; ip netns exec "$prefix$ns" "$@"; }

# The hub with its bridge, then each machine on a veth pair: "eth0" in the
# machine, "v<machine>" on the bridge.
ip netns add "$hub" || { echo "skipped: network namespaces cannot be made here"; exit 77; }
ip -n "$hub" link set lo up
ip -n "$hub" link add br0 type bridge || fail "no bridge"
ip -n "$hub" link set br0 up
for m in "${machines[@]}"; do
    ip netns add "$prefix$m" || fail "no namespace $m"
    ip -n "$hub" link add "v$m" type veth peer name eth0 netns "$prefix$m" || fail "no link for $m"
    ip -n "$hub" link set "v$m" master br0 up
    ip -n "$prefix$m" link set lo up
    ip -n "$prefix$m" addr add "${address[$m]}/24" brd + dev eth0
    ip -n "$prefix$m" link set eth0 up
done
echo "namespaces: hub $hub (bridge br0); machines ${machines[*]/#/$prefix} on $subnet.0/24"

# Alice's slow link, shaped where her machine sends and where the bridge
# sends to her.
slow() {
    local dev=$1 ns=$2
    if ip netns exec "$ns" tc qdisc add dev "$dev" root netem delay 80ms loss 2% 2> /dev/null; then
        link="netem delay 80ms loss 2%"
    else
        ip netns exec "$ns" tc qdisc add dev "$dev" root tbf rate 256kbit burst 4kb latency 400ms ||
            fail "no shaper on $dev"
        link="tbf 256kbit/s (this kernel has no netem)"
    fi
}
slow eth0 "${prefix}c1"
slow vc1 "$hub"
echo "Alice's link: $link"

# Bounded waits: up to $3 seconds for text $2 in file $1.
await() {
    for _ in $(seq $(($3 * 10))); do grep -qF -- "$2" "$1" 2> /dev/null && return 0; sleep 0.1; done
    fail "no '$2' in $(basename "$1") within $3 s"
}

export ZENDRAK_DEBUG_LOG=1
common=(--data "$data" --set net_game_name=LanTest --set net_timeout=4 --set game_type=2
        --step-ms 16 --dump)
printf '# the server starts the match\n2000 down enter\n2100 up enter\n' > "$work/enter.txt"
in_ns srv timeout 90 "$sim" "${common[@]}" --serve --input "$work/enter.txt" --steps 1400 Arena \
    > "$work/server.out" 2> "$work/server.err" &
await "$work/server.err" "Server address is $subnet.1:" 10

# Alice flies ahead for four seconds once the match runs.
printf '3500 down w\n7500 up w\n' > "$work/fly.txt"
client() { # machine, name, steps, extra args
    local m=$1 name=$2 steps=$3; shift 3
    in_ns "$m" timeout 90 "$sim" "${common[@]}" --join lan --set player_name="$name" --steps "$steps" "$@" Arena \
        > "$work/$name.out" 2> "$work/$name.err" &
}
# Alice stays longer than Bob (idle once her flight is over), so that she is
# still in the match when Bob lists what he sees, however the machines'
# loads spread their starts.
client c1 Alice 1150 --set player_team=1 --input "$work/fly.txt"
client c2 Bob 1000 --set player_team=2
client c3 Carol 1000 --set player_team=3
for n in 1 2 3; do await "$work/server.err" "Client $n connected" 20; done
await "$work/Carol.err" "Total texture memory" 20
carol=$(sed -n 's/^Connected to server, client id=\([0-9]*\)$/\1/p' "$work/Carol.err")
[ -n "$carol" ] || fail "Carol has no client id"
sleep 2

# Carol's machine vanishes: its link goes first, so no FIN or RST leaves it.
ip -n "$hub" link set vc3 down
for pid in $(ip netns pids "${prefix}c3"); do kill -9 "$pid" 2> /dev/null; done
gone=$(date +%s)
await "$work/server.err" "Network: client $carol timed out" 10
echo "Carol let go after $(($(date +%s) - gone)) s (time-out 4 s)"
await "$work/server.err" "Client $carol disconnected" 5
wait

grep -q "^steps=1400 " "$work/server.out" || fail "the server did not run to its end"
for who in Alice Bob; do
    grep -q "Searching for game \"LanTest\"" "$work/$who.err" || fail "$who did not search the LAN"
    grep -q "Connected to server, client id=[123]" "$work/$who.err" || fail "$who did not connect"
    grep -q "Lost connection" "$work/$who.err" && fail "$who lost the server"
    grep -q "^match client=[123] running=1 .* ended=0" "$work/$who.out" || fail "$who did not play to the end"
    grep -q "^object 13 Player class=1 client=0" "$work/$who.out" || fail "$who did not see the server's ship"
    grep -q "^object [0-9]* Carol " "$work/$who.out" && fail "Carol's ship outlived her on $who's side"
done
# Alice's ship flew: far from her alliance's corner (-520,-520; pilots
# line up within 85 of it), and Bob saw it where she did.
pos() { grep "^object [0-9]* $2 class=1" "$1" | sed 's/.*pos=//'; }
hers=$(pos "$work/Alice.out" Alice) seen=$(pos "$work/Bob.out" Alice)
echo "Alice's ship at the end: $hers on her side, $seen on Bob's"
[ -n "$hers" ] && [ -n "$seen" ] || fail "Alice's ship is missing"
apart() { awk -F, -v a="$1" -v b="$2" 'BEGIN { split(a, p, ","); split(b, q, ",");
    printf "%d", sqrt((p[1] - q[1])^2 + (p[2] - q[2])^2 + (p[3] - q[3])^2) }'; }
[ "$(apart "$hers" -520,-520,0)" -gt 150 ] || fail "Alice's ship did not fly"
[ "$(apart "$hers" "$seen")" -le 40 ] || fail "Bob sees Alice's ship elsewhere"
echo PASS
