# A LAN of machines for the network tests, sourced by them: one network
# namespace per machine, each with its own address on a private test subnet,
# all on one bridge. The bridge lives in a namespace of its own (the hub), so
# nothing of a test touches the host's interfaces and no datagram of it can
# leave the namespaces it made.
#   lan_start PREFIX_SEED MACHINE...   machine i (from 1) gets $lan_subnet.i;
#                                      "eth0" in it, "v<machine>" on the bridge
#   in_ns MACHINE COMMAND...           runs COMMAND on that machine
#   await FILE TEXT SECONDS            bounded wait for TEXT in FILE, else fail
#   fail WHY                           prints WHY and the tails of the outputs
# lan_start needs root: without it the test says so and exits 77 (reported
# as skipped). Names carry a tag of the build (PREFIX_SEED, the program's
# path), so two builds' runs never meet; a run removes what an earlier run of
# the same build left behind, and a trap removes everything at exit.
# The rest (outputs, waits, comparing a client's world with the server's)
# serves tests on loopback too.

lan_subnet=10.213.0
work=$(mktemp -d)
declare -A address=()

lan_remove_namespaces() {
    local ns pid
    for ns in $(ip netns list | awk '{print $1}' | grep "^$lan_prefix"); do
        for pid in $(ip netns pids "$ns" 2> /dev/null); do kill -9 "$pid" 2> /dev/null; done
        ip netns del "$ns" 2> /dev/null
    done
}
lan_cleanup() {
    kill $(jobs -p) 2> /dev/null
    [ -n "${lan_prefix:-}" ] && lan_remove_namespaces
    # ZENDRAK_KEEP_OUTPUT=DIR keeps the machines' outputs for a look.
    [ -n "${ZENDRAK_KEEP_OUTPUT:-}" ] && mkdir -p "$ZENDRAK_KEEP_OUTPUT" && cp -r "$work"/. "$ZENDRAK_KEEP_OUTPUT"/
    rm -rf "$work"
}
trap lan_cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*"
    for f in "$work"/*.out "$work"/*.err "$work"/*/Vexo.log; do
        [ -f "$f" ] || continue
        echo "--- $f"
        grep -v LoadSound "$f" | tail -n 20
    done
    exit 1
}
in_ns() {
    local ns=$1
    shift
    ip netns exec "$lan_prefix$ns" "$@"
}
await() {
    for _ in $(seq $(($3 * 10))); do grep -qF -- "$2" "$1" 2> /dev/null && return 0; sleep 0.1; done
    fail "no '$2' in $(basename "$1") within $3 s"
}

lan_start() {
    local tag m n=0
    if [ "$(id -u)" != 0 ]; then
        echo "skipped: needs root for network namespaces"
        exit 77
    fi
    if ! command -v ip > /dev/null || ! command -v tc > /dev/null; then
        echo "skipped: needs ip and tc (iproute2) for network namespaces"
        exit 77
    fi
    tag=$(printf '%s' "$1" | cksum | cut -c1-6)
    shift
    lan_prefix="zlan$tag-"
    lan_hub="${lan_prefix}hub"
    lan_remove_namespaces
    ip netns add "$lan_hub" || { echo "skipped: network namespaces cannot be made here"; exit 77; }
    ip -n "$lan_hub" link set lo up
    ip -n "$lan_hub" link add br0 type bridge || fail "no bridge"
    ip -n "$lan_hub" link set br0 up
    for m in "$@"; do
        n=$((n + 1))
        address[$m]=$lan_subnet.$n
        ip netns add "$lan_prefix$m" || fail "no namespace $m"
        ip -n "$lan_hub" link add "v$m" type veth peer name eth0 netns "$lan_prefix$m" || fail "no link for $m"
        ip -n "$lan_hub" link set "v$m" master br0 up
        ip -n "$lan_prefix$m" link set lo up
        ip -n "$lan_prefix$m" addr add "${address[$m]}/24" brd + dev eth0
        ip -n "$lan_prefix$m" link set eth0 up
    done
    echo "namespaces: hub $lan_hub (bridge br0); machines ${*/#/$lan_prefix} on $lan_subnet.0/24"
}

# The objects of a --dump, one line each: name, health and position (the
# index and the client id differ between machines).
lan_objects() {
    sed -n 's/^object [0-9]* \(.*\) class=[0-9]* client=-\{0,1\}[0-9]* \(health=.*\)$/\1 \2/p' "$1"
}
# Distance of two positions "x,y,z", rounded down.
lan_apart() {
    awk -v a="$1" -v b="$2" 'BEGIN { split(a, p, ","); split(b, q, ",");
        printf "%d", sqrt((p[1] - q[1])^2 + (p[2] - q[2])^2 + (p[3] - q[3])^2) }'
}
# How far a client's ship may stand from the server's at the end: a client
# draws remote ships a playout delay behind the newest pass it has (0.1 to
# 0.3 s on the slow links), and a ship at full speed (70 a second) covers
# up to 21 units in that time; a ship misplaced by more is a disagreement.
lan_position_tolerance=30
# The world of a client's dump agrees with the server's: the same number of
# objects, every ship of the server's at most TOLERANCE apart, the same
# scores and winner.
lan_worlds_agree() {
    local server=$1 client=$2 tolerance=$3 who ship theirs ours
    who=$(basename "$client" .out)
    [ "$(grep -c '^object ' "$server")" = "$(grep -c '^object ' "$client")" ] ||
        fail "$who has $(grep -c '^object ' "$client") objects, the server $(grep -c '^object ' "$server")"
    [ "$(grep -o 'winner=.*teams=[-0-9,]*' "$server")" = "$(grep -o 'winner=.*teams=[-0-9,]*' "$client")" ] ||
        fail "$who's scores are not the server's"
    while read -r ship; do
        ours=$(grep "^object [0-9]* $ship class=1 " "$server" | sed 's/.*pos=//')
        theirs=$(grep "^object [0-9]* $ship class=1 " "$client" | sed 's/.*pos=//')
        [ -n "$theirs" ] || fail "$who does not see $ship"
        [ "$(lan_apart "$ours" "$theirs")" -le "$tolerance" ] || fail "$who sees $ship at $theirs, the server at $ours"
    done < <(sed -n 's/^object [0-9]* \(.*\) class=1 .*/\1/p' "$server")
}
