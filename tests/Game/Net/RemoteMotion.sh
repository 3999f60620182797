#!/bin/bash
# How smoothly a client draws a remote ship: a measurement, not a test.
#   RemoteMotion.sh SIM DATA [RTT_MS JITTER_MS]...
# A headless server (zendrak-sim --serve, 16 ms steps: 60 a second, its send
# passes as the game makes them) flies its ship straight ahead at full
# thrust; a client (16 ms frames) joins it through the link relay
# (LinkRelay.py) with the given round trip and jitter, and writes the drawn
# position of the server's ship every frame (dbg_drawlog). Printed for each
# link: the frame-to-frame displacement of the ship over the frames where it
# flies at constant speed, its mean and its coefficient of variation
# (standard deviation / mean), and the largest step against the mean.
# Everything runs on loopback, on ports the system has free; with no links
# given it measures 0 and 150 +- 30 ms.
set -u
sim=$1 data=$2
shift 2
links=("$@")
[ ${#links[@]} -gt 0 ] || links=(0 0 150 30)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2> /dev/null; rm -rf "$work"' EXIT

. "$(dirname "${BASH_SOURCE[0]}")/../../FreePorts.sh"
await() {
    for _ in $(seq $(($3 * 10))); do grep -qF -- "$2" "$1" 2> /dev/null && return 0; sleep 0.1; done
    echo "no '$2' in $1 within $3 s" >&2
    return 1
}

measure() {
    local rtt=$1 jitter=$2 game_port lan_port relay_port
    read -r game_port lan_port < <(free_ports)
    local common=(--data "$data" --set net_game_name=Motion --set game_type=2 --set net_port="$game_port"
                  --set net_lan_port="$lan_port" --set net_broadcast=127.255.255.255 --step-ms 16)
    # Enter starts the match at 2 s; the ship flies from 4 s to 12 s.
    printf '2000 down enter\n2100 up enter\n4000 down w\n12000 up w\n' > "$work/server-input.txt"
    ZENDRAK_DEBUG_LOG=1 timeout 60 "$sim" "${common[@]}" --serve --input "$work/server-input.txt" --steps 1100 \
        Arena > "$work/server.out" 2> "$work/server.err" &
    await "$work/server.err" "Server address is" 10 || return 1
    mkfifo "$work/relay-commands"
    python3 "$here/LinkRelay.py" --listen 127.0.0.1:0 --to 127.0.0.1:"$game_port" --rtt "$rtt" \
        --jitter "$jitter" < "$work/relay-commands" > "$work/relay.out" &
    exec 3> "$work/relay-commands"
    await "$work/relay.out" "relay listening on" 10 || return 1
    relay_port=$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$work/relay.out")
    ZENDRAK_DEBUG_LOG=1 timeout 60 "$sim" "${common[@]}" --join 127.0.0.1:"$relay_port" \
        --set dbg_drawlog="$work/draw.log" --steps 1000 Arena > "$work/client.out" 2> "$work/client.err"
    exec 3>&-
    wait
    rm -f "$work/relay-commands"
    python3 - "$work/draw.log" "$rtt" "$jitter" << 'EOF'
import math, sys
path, rtt, jitter = sys.argv[1], sys.argv[2], sys.argv[3]
draws = []
for line in open(path):
    w = line.split()
    if w[0] == "draw" and w[2] == "0":
        draws.append((int(w[1]), float(w[3]), float(w[4]), float(w[5])))
steps = [math.dist(a[1:], b[1:]) for a, b in zip(draws, draws[1:])]
moving = [i for i, s in enumerate(steps) if s > 1e-4]
if len(moving) < 200:
    sys.exit(f"the ship moved in only {len(moving)} frames")
# Full speed: from 1 s after the ship set off (it has reached its top
# speed) for 5 s (it meets the arena's first obstacle after 7).
t0 = draws[moving[0]][0]
window = [s for s, d in zip(steps, draws[1:]) if t0 + 1000 <= d[0] <= t0 + 6000]
mean = sum(window) / len(window)
sd = math.sqrt(sum((s - mean) ** 2 for s in window) / len(window))
print(f"rtt {rtt} ms +- {jitter} ms: {len(window)} frames, step mean {mean:.3f}, "
      f"cv {100 * sd / mean:.1f}%, largest {max(window) / mean:.2f}x mean, smallest {min(window) / mean:.2f}x mean")
EOF
}

for ((i = 0; i + 1 < ${#links[@]}; i += 2)); do
    measure "${links[i]}" "${links[i + 1]}" || exit 1
    [ -n "${ZENDRAK_DRAWLOG_KEEP:-}" ] && cp "$work/draw.log" "$ZENDRAK_DRAWLOG_KEEP-${links[i]}-${links[i + 1]}.log"
done
