#!/usr/bin/env bash
# A dedicated server waits for two players, two windowed clients join it by
# address, the match starts, a kill decides it (typed on the server's
# console, as an operator would credit one) and the server logs the win and
# ends after its one match at the default winning score. Every wait is
# bounded.
set -uo pipefail
zendrak=$1
port=23791
lan=23792
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/server" "$work/a" "$work/b"

fail() {
  echo "--- server"; cat "$work/server/out.txt"
  for c in a b; do echo "--- client $c"; tail -n 30 "$work/$c/Vexo.log" 2>/dev/null; done
  echo "FAIL: $*"
  exit 1
}
# Waits up to $2 seconds for text $1 in the server's output.
await() {
  for ((i = 0; i < $2 * 10; ++i)); do
    grep -qF "$1" "$work/server/out.txt" && return 0
    sleep 0.1
  done
  fail "no '$1' from the server within $2 s"
}

mkfifo "$work/console"
timeout 180 "$zendrak" --home "$work/server" --dedicated Arena --min-players 2 --matches 1 \
  --set net_port=$port --set net_lan_port=$lan <"$work/console" >"$work/server/out.txt" 2>&1 &
server=$!
exec 3>"$work/console"
await "a match starts when 2 players have joined" 30
# The server's home is new: its settings hold ELIMINATE's winning score.
echo 'status' >&3
await "(to 10)" 10

# client HOME NAME TEAM [--set ...]
client() {
  local home=$1 name=$2 team=$3
  shift 3
  timeout 120 xvfb-run -a -s "-screen 0 800x600x24" "$zendrak" --home "$work/$home" --seconds 60 \
    --set net_lan_port=$lan "$@" --join 127.0.0.1:$port --name "$name" --team "$team" >"$work/$home/out.txt" 2>&1 &
}
client a Alice 1 --set game_type=2 --set game_start_level=Arena
await "Alice joined (client 1, team 1" 60
# Bob's home is new: its settings are for single player on Solo, and the
# server's mode takes him to Arena.
client b Bob 2
await "Bob joined (client 2, team 2" 60
grep -q "The server plays ELIMINATE: loading level Levels/Arena.lua" "$work/b/Vexo.log" ||
  fail "Bob did not load the level of the server's mode"
await "Match 1 starts (enough players joined) with 2 players" 10

echo '?1+2' >&3
await "Console: ?1+2" 10
for ((i = 0; i < 100; ++i)); do grep -qx 3 "$work/server/out.txt" && break; sleep 0.1; done
grep -qx 3 "$work/server/out.txt" || fail "the console printed no 3 for ?1+2"
echo 'for i = 1, 9 do IncKills(1) end' >&3
await "Console: for i = 1, 9" 10
grep -q "Match 1 won" "$work/server/out.txt" && fail "the match was won before the winning score"
echo 'IncKills(1)' >&3
await "Match 1 won by team 1 with 10 points" 10
await "Dedicated server: the last match was played" 10
await "Dedicated server ends after 1 match" 20
wait $server || fail "the server ended with status $?"
exec 3>&-

grep -q "Scores: teams 10 0 0 0 (to 10); Alice 10/0; Bob 0/0" "$work/server/out.txt" || fail "no score line"
# Each client is told of the win, then that the server ended the game.
for c in a b; do
  for ((i = 0; i < 100; ++i)); do grep -q "Game ends" "$work/$c/Vexo.log" && break; sleep 0.1; done
  sed -n '/The Red alliance wins the game !/,$p' "$work/$c/Vexo.log" | grep -q "The server ended the game" ||
    fail "client $c was not told of the win and then of the server's end"
done
grep -q "Game ends" "$work/server/Vexo.log" || fail "the server's log is not complete"
grep -q "Total packets transfer" "$work/server/Vexo.log" || fail "the server's log has no traffic report"
grep -q "NETMSG_USERINFO : (0/2)" "$work/server/Vexo.log" || fail "the traffic report lacks the two introductions"
grep -q "Game exits on .*Average FPS" <(tr '\n' ' ' <"$work/server/Vexo.log") || fail "the server's log has no exit report"
# A server whose input has ended goes on without a console, and SIGTERM
# ends it cleanly (status 0, the game ended, the sockets closed).
mkdir -p "$work/term"
: >"$work/server/out.txt"
timeout 60 "$zendrak" --home "$work/term" --dedicated Sandbox --min-players 0 \
  --set net_port=$port --set net_lan_port=$lan </dev/null >"$work/server/out.txt" 2>&1 &
server=$!
await "the match starts by 'start'" 30
sleep 0.5
kill -0 $server 2>/dev/null || fail "the server ended when its input did"
kill -TERM $server
wait $server || fail "SIGTERM: the server ended with status $?"
grep -q "Dedicated server: asked to stop" "$work/server/out.txt" || fail "SIGTERM was not taken as a stop"
grep -q "Dedicated server ends after 0 matches" "$work/server/out.txt" || fail "no orderly end after SIGTERM"
echo "dedicated server match: ok"
