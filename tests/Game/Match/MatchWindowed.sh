#!/bin/bash
# Three windowed zendrak processes on loopback: a server hosts an eliminate
# match, one client finds it on the local network by its game name, the
# other joins by address. Alice shoots Bob down, the kill wins the match for
# her alliance, the server's next Enter ends the game, and the server's log
# ends with its traffic per message. Bob takes a screenshot of the won match.
#   MatchWindowed.sh ZENDRAK FIXTURES
# The game's TCP port and the LAN announcement's UDP port are taken free at
# run time, so other tests' servers never hold them.
set -u
zendrak=$1 fixtures=$2
. "$(dirname "${BASH_SOURCE[0]}")/../../FreePorts.sh"
read -r port lan_port < <(free_ports)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/server" "$work/alice" "$work/bob"
fail() {
    for who in server alice bob; do echo "--- $who"; grep -v LoadSound "$work/$who/Vexo.log" 2>/dev/null | tail -n 25; done
    echo "FAIL: $*"
    exit 1
}
await() { # file, text, seconds
    for _ in $(seq $(($3 * 10))); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    fail "no '$2' in $1 within $3 s"
}
common=(--data "$fixtures" --size 640x480 --set game_type=2 --set game_start_level=Duel
        --set net_port=$port --set net_lan_port=$lan_port --set net_broadcast=127.255.255.255
        --set net_game_name=WindowedMatch --set net_timeout=15)
run() { # who, seconds, args
    local who=$1 seconds=$2; shift 2
    timeout $((seconds + 60)) xvfb-run -a -s "-screen 0 640x480x24" "$zendrak" --home "$work/$who" \
        "${common[@]}" --seconds "$seconds" "$@" > "$work/$who/out.txt" 2>&1 &
}

# The server starts the match at 8 s and ends the game at 40 s (after the win).
# Its settings say single player (as a fresh home's do): --host plays ELIMINATE.
printf '8000 down enter\n8100 up enter\n40000 down enter\n40100 up enter\n' > "$work/server.txt"
run server 50 --host Duel --set game_type=1 --set game_maxscore=1 --set player_team=3 --input "$work/server.txt"
await "$work/server/Vexo.log" "Server address is" 40
grep -q "Starting new game, level Levels/Duel.lua, mode ELIMINATE" "$work/server/Vexo.log" ||
    fail "--host did not make single player a team mode"

# Alice (team 1) fires for a long while; Bob (team 2) stands in front of her.
for ((t = 2000; t < 30000; t += 200)); do printf '%d down lctrl\n%d up lctrl\n' $t $((t + 60)); done > "$work/fire.txt"
run alice 45 --join lan --name Alice --team 1 --input "$work/fire.txt"
await "$work/alice/Vexo.log" "Connected to server, client id=" 40
# Bob takes a screenshot (F9) well after the kill.
printf '24000 down f9\n24100 up f9\n' > "$work/shot.txt"
run bob 45 --join 127.0.0.1 --name Bob --team 2 --input "$work/shot.txt"
await "$work/bob/Vexo.log" "Connected to server, client id=" 40

await "$work/server/Vexo.log" "alliance wins the game !" 60
await "$work/server/Vexo.log" "Total packets transfer (sent/receive):" 60
wait

grep -q "Connected to server, client id=1" "$work/alice/Vexo.log" || fail "Alice is not client 1"
grep -q "Connected to server, client id=2" "$work/bob/Vexo.log" || fail "Bob is not client 2"
grep -q "Searching for game \"WindowedMatch\" on local server" "$work/alice/Vexo.log" || fail "Alice did not search"
grep -q "Client 1 connected" "$work/server/Vexo.log" || fail "the server did not take Alice"
grep -q "Client 2 connected" "$work/server/Vexo.log" || fail "the server did not take Bob"
# The console logs what it shows: each line once.
[[ $(grep -c "Client 1 connected" "$work/server/Vexo.log") -eq 1 ]] || fail "the join is logged more than once"
grep -q "The Red alliance wins the game !" "$work/server/Vexo.log" || fail "Alice's alliance did not win"
for kind in NETMSG_IDFROMSERVER NETMSG_CREATEOBJECT NETMSG_UPDATEOBJECT NETMSG_USERINPUT NETMSG_USERINFO NETMSG_SCORE; do
    grep -q "^$kind : ([1-9][0-9]*/[0-9]*) \* [0-9]* = " "$work/server/Vexo.log" ||
        grep -q "^$kind : ([0-9]*/[1-9][0-9]*) \* [0-9]* = " "$work/server/Vexo.log" || fail "no traffic of $kind"
done
for who in alice bob; do
    grep -q "Lost connection to server" "$work/$who/Vexo.log" && fail "$who lost the server"
done
shot=$(ls "$work"/bob/Screens/*.bmp 2>/dev/null | head -n 1)
[ -n "$shot" ] || fail "Bob's screenshot is missing"
[ -n "${MATCH_SHOT_COPY:-}" ] && cp "$shot" "$MATCH_SHOT_COPY"
echo PASS
