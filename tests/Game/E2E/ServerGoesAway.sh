#!/usr/bin/env bash
# Two windowed clients in a match on a dedicated server. When the server's
# operator types `quit`, each client shows and logs "The server ended the
# game" and is back in the menu (it keeps running there and writes its F9
# screenshot of the menu); when the server is killed with SIGKILL, each
# logs "Lost connection to server" and is back in the menu within the
# network time-out. Ports are the ones the system has free at run time.
#   ServerGoesAway.sh ZENDRAK [SHOT_DIR]
set -uo pipefail
zendrak=$1
shots=${2:-}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
timeout_s=5

fail() {
  echo "--- server"; tail -n 30 "$work/server.txt" 2>/dev/null
  for c in "$work"/*/; do echo "--- client $c"; grep -v LoadSound "$c/Vexo.log" 2>/dev/null | tail -n 20; done
  echo "FAIL: $*"
  exit 1
}
# await FILE TEXT SECONDS
await() {
  for ((i = 0; i < $3 * 10; ++i)); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no '$2' in $1 within $3 s"
}
. "$(dirname "${BASH_SOURCE[0]}")/../../FreePorts.sh"

# F9 every second: the last screenshot a client writes
# is of the menu it is back in.
for ((t = 1000; t < 90000; t += 1000)); do printf '%d down f9\n%d up f9\n' $t $((t + 80)); done >"$work/shots.txt"

# round NAME HOW: a server, two clients that join it, the match starts, the
# server goes HOW (quit or kill); both clients must say why and stand in the
# menu afterwards.
round() {
  local name=$1 how=$2
  local port lan
  read -r port lan < <(free_ports)
  mkdir -p "$work/$name-a" "$work/$name-b"
  : >"$work/server.txt"
  rm -f "$work/console"
  mkfifo "$work/console"
  # Not under timeout: SIGKILL must reach the server itself (--seconds bounds it).
  "$zendrak" --home "$work/$name-server" --dedicated Arena --min-players 2 --seconds 120 \
    --set net_port="$port" --set net_lan_port="$lan" <"$work/console" >"$work/server.txt" 2>&1 &
  local server=$!
  exec 3>"$work/console"
  await "$work/server.txt" "a match starts when 2 players have joined" 60
  local pids=()
  for who in a b; do
    timeout 150 xvfb-run -a -s "-screen 0 640x480x24" "$zendrak" --home "$work/$name-$who" --size 640x480 \
      --seconds 100 --input "$work/shots.txt" --set net_lan_port="$lan" --set net_timeout=$timeout_s \
      --join 127.0.0.1:"$port" --name "Pilot$who" --team 1 >"$work/$name-$who/out.txt" 2>&1 &
    pids+=($!)
    await "$work/$name-$who/Vexo.log" "Connected to server, client id=" 60
  done
  await "$work/server.txt" "Match 1 starts (enough players joined) with 2 players" 30
  sleep 1
  local gone
  gone=$(date +%s)
  if [ "$how" = quit ]; then
    echo quit >&3
    await "$work/server.txt" "Dedicated server ends after 0 matches" 30
    wait $server || fail "the server's quit ended it with status $?"
  else
    kill -KILL $server
    wait $server 2>/dev/null
  fi
  exec 3>&-
  local want other
  if [ "$how" = quit ]; then
    want="The server ended the game" other="Lost connection to server"
  else
    want="Lost connection to server" other="The server ended the game"
  fi
  for who in a b; do
    local log="$work/$name-$who/Vexo.log"
    await "$log" "$want" $((timeout_s + 10))
    await "$log" "Game ends" 10
    grep -qF "$other" "$log" && fail "$name: client $who also says '$other'"
    # The message comes before the game ends, and the client does not
    # start another game.
    sed -n "/$want/,\$p" "$log" | grep -q "Game ends" || fail "$name: client $who ended before it said why"
    sed -n "/$want/,\$p" "$log" | grep -q "Starting new game" && fail "$name: client $who started again"
  done
  local took=$(($(date +%s) - gone))
  [ "$how" = kill ] && [ $took -gt $((timeout_s + 8)) ] && fail "$name: the clients took $took s to notice"
  # Back in the menu: the clients go on running and a screenshot is written
  # after the game ended.
  sleep 3
  for ((k = 0; k < 2; ++k)); do
    local who=${pids[$k]}
    kill -0 "$who" 2>/dev/null || fail "$name: a client ended instead of going back to the menu"
  done
  for who in a b; do
    local shot
    shot=$(ls -t "$work/$name-$who"/Screens/*.bmp 2>/dev/null | head -n 1)
    [ -n "$shot" ] || fail "$name: client $who wrote no screenshot"
    [ -n "$shots" ] && cp "$shot" "$shots/$name-$who.bmp"
    # The menu's message line (red text near the bottom) says why.
    python3 - "$shot" <<'PY' || fail "$name: client $who's last screenshot shows no menu message"
import struct, sys
data = open(sys.argv[1], "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
step = struct.unpack_from("<H", data, 28)[0] // 8
stride = (width * step + 3) & ~3
hits = 0
# Rows 20 to 45 from the bottom, the left half: where the message line is.
for y in range(20, 46):
    row = y if height > 0 else -height - 1 - y
    for x in range(0, width // 2):
        at = offset + row * stride + x * step
        b, g, r = data[at:at + 3]
        if r > 180 and 60 < g < 150 and b < 130:
            hits += 1
sys.exit(0 if hits > 20 else 1)
PY
  done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
}

round quit quit
round kill kill
echo "server goes away: ok"
