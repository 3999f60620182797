#!/bin/bash
# Headless servers and clients (zendrak-sim) on loopback.
#   MatchProcesses.sh SIM DATA FIXTURES CASE PORT
# CASE join: a server and two clients by address; the clients take part in
#   the running match and see the same objects at the same indices.
# CASE full: sixteen clients join, the seventeenth is refused.
# CASE lan: a client finds the server by its game name on loopback.
# CASE eliminate: one pilot shoots the other down; the kill wins the match
#   for the shooter's alliance on the server and on both clients, and the
#   server's next Enter ends the game for everyone.
# CASE hostile: while two clients play, a raw connection sends every kind
#   of bad input; the server stays up and counts the drops, the clients
#   keep playing.
# CASE joiner: a connection into a running game is sent nothing about the
#   objects until it introduces itself, and then their creations first.
# CASE silent: a client that falls silent (stopped) is let go after the
#   time-out while the server goes on.
# CASE mismatch: a level whose server makes an object a client does not;
#   the client refuses to play it and says both object counts.
set -u
sim=$1 data=$2 fixtures=$3 case=$4 port=$5
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
export ZENDRAK_DEBUG_LOG=1
net=(--set net_broadcast=127.255.255.255 --set net_game_name=MatchTest --set net_timeout=10)
ports() { echo --set net_port=$port --set net_lan_port=$((port + 1)); }
fail() { echo "FAIL: $*"; for f in "$work"/*.out "$work"/*.err; do echo "--- $f"; grep -v LoadSound "$f" | tail -n 15; done; exit 1; }

level=Arena
join=address
# The server starts the match by Enter; a second Enter (ENTER2 ms, when
# set) ends the game after a win.
server() { # steps, extra args
    local steps=$1; shift
    printf '# the server starts the match\n2500 down enter\n2600 up enter\n' > "$work/enter.txt"
    [ -n "${ENTER2:-}" ] && printf '%s down enter\n%s up enter\n' "$ENTER2" $((ENTER2 + 100)) >> "$work/enter.txt"
    # Another build's tests may hold the port: then the next block of ports.
    for attempt in 1 2 3; do
        timeout 90 "$sim" --data "$fixtures" --data "$data" "${net[@]}" $(ports) --set game_type=2 --serve \
            --input "$work/enter.txt" --steps "$steps" --step-ms 16 --dump "$@" $level \
            > "$work/server.out" 2> "$work/server.err" &
        server_pid=$!
        for _ in $(seq 50); do
            grep -q "Server address is\|could not listen" "$work/server.err" 2>/dev/null && break
            sleep 0.1
        done
        grep -q "Server address is .*:$port" "$work/server.err" && return 0
        kill $server_pid 2>/dev/null; wait $server_pid 2>/dev/null
        port=$((port + 1000))
    done
    fail "the server could not listen"
}
client() { # name, steps, extra args
    local name=$1 steps=$2 to=$join; shift 2
    [ "$to" = address ] && to=127.0.0.1:$port
    timeout 90 "$sim" --data "$fixtures" --data "$data" "${net[@]}" $(ports) --join "$to" --set player_name="$name" \
        --steps "$steps" --step-ms 16 --dump "$@" $level > "$work/$name.out" 2> "$work/$name.err" &
}
# Waits up to $3 seconds for text $2 in file $1.
await() {
    for _ in $(seq $(($3 * 10))); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    fail "no '$2' in $(basename "$1") within $3 s"
}

# Raw bytes for the hostile peer: little-endian fields as printf escapes.
u16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
zeros() { local i; for ((i = 0; i < $1; ++i)); do printf '\\x00'; done; }
# USERINFO: client id, name field (16, as given: may lack its zero), ship
# field (25), team, level object count.
userinfo() {
    printf '\\x0c%s%s%s\\x%02x%s%s\\x0c' "$(u16 $1)" "$2" "$3" $(($4 & 255)) "$(zeros 8)" "$(u16 $5)"
}
field() { # text, width: the text and zeros to fill the width
    printf '%s%s' "$1" "$(zeros $(($2 - ${#1})))"
}
# USERINPUT with every action at 255 and angles that are not numbers.
nan='\x00\x00\xc0\x7f'
userinput() { printf '\\x08\\x10\\x00%s%s\\x08' "$(printf '\\xff%.0s' $(seq 21))" "$nan$nan$nan"; }
# Opens fd 3 to the server and reads its 10-byte answer; sets `levelcount`
# and `given` (the client id it was given).
raw_connect() {
    exec 3<>/dev/tcp/127.0.0.1/$port || fail "no raw connection"
    local answer
    answer=($(timeout 5 dd bs=1 count=10 status=none <&3 | od -An -tu1))
    [ "${#answer[@]}" = 10 ] && [ "${answer[0]}" = 1 ] || fail "raw peer: no client id from the server"
    given=$((answer[1] + 256 * answer[2]))
    levelcount=$((answer[5] + 256 * answer[6]))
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
    [ "$(grep -cx "Could not connect - server is full" "$work/c17.err")" = 1 ] ||
        fail "the 17th was not refused, or its refusal was not logged once"
    ;;
lan)
    join=lan
    server 400
    client Alice 200
    wait
    grep -q "Searching for game \"MatchTest\" on local server" "$work/Alice.err" || fail "Alice did not search"
    grep -q "Connected to server, client id=1" "$work/Alice.err" || fail "Alice found no server"
    grep -q "^match client=1 running=1 " "$work/Alice.out" || fail "Alice never saw the match run"
    grep -q "Client 1 connected" "$work/server.err" || fail "the server did not take Alice"
    ;;
eliminate)
    level=Duel
    # Alice (team 1) fires from the start, Bob (team 2) in front of her
    # never does; the server's ship (team 3) is out of the line of fire.
    for ((t = 3000; t < 12000; t += 200)); do printf '%d down lctrl\n%d up lctrl\n' $t $((t + 60)); done \
        > "$work/fire.txt"
    ENTER2=14000 server 1500 --set game_maxscore=1 --set player_team=3
    client Alice 1500 --set player_team=1 --input "$work/fire.txt"
    client Bob 1500 --set player_team=2
    wait
    grep -q "The .* alliance wins the game !" "$work/server.err" || fail "the server logged no win"
    grep -q "^match client=0 running=0 winner=0 teams=1,0,0,0 ended=1" "$work/server.out" ||
        fail "the server's score is not team 1's win"
    for who in Alice Bob; do
        grep -q "^match client=[12] running=[01] winner=0 teams=1,0,0,0 ended=1 scoretable=1" "$work/$who.out" ||
            fail "$who did not see team 1 win and the game end"
    done
    grep -q "Eliminates .*Bob" "$work/server.out" "$work/server.err" || fail "no kill on the message line"
    ;;
joiner)
    server 500
    await "$work/server.err" "Server address is" 10
    sleep 1
    raw_connect
    # Only the match's start (RUNGAME, id 16, ten bytes) may come.
    early=$(timeout 1.5 cat <&3 | od -An -tu1 -v | tr -s ' \n' ' ' | sed 's/ 16 0 0 0 0 0 0 0 0 16//g')
    [ -z "${early// /}" ] || fail "the server sent bytes before the introduction:${early:0:200}"
    printf "$(userinfo $given "$(field Dan 16)" "$(field Ship_Wasp 25)" 1 $levelcount)" >&3
    first=$(timeout 5 dd bs=1 count=1 status=none <&3 | od -An -tu1 | tr -d ' ')
    [ "$first" = 2 ] || fail "the first record after the introduction has id '$first', not a creation (2)"
    exec 3>&-
    wait
    echo PASS
    ;;
hostile)
    net+=(--set net_timeout=4)
    server 1100
    client Alice 950 --set player_team=1
    client Bob 850 --set player_team=2
    await "$work/server.err" "Client 2 connected" 20
    await "$work/server.err" "Client 1 connected" 20
    sleep 2
    # Unknown ids, input before the introduction, a wrong trailer, then user
    # information with a foreign client id, a name without its zero, a ship
    # class that is none and a team outside 1 to 4.
    raw_connect
    [ "$given" = 3 ] || fail "the raw peer got client id $given, not 3"
    printf "\x00\x11\xff$(userinput)\x0f\x01\x00\x00" >&3
    printf "$(userinfo 1 XXXXXXXXXXXXXXXX "$(field NoSuchShip 25)" 9 $levelcount)" >&3
    await "$work/server.err" "XXXXXXXXXXXXXXX respawns" 10
    # A flood of input with out-of-range states and angles that are not
    # numbers, and replication records a client may not send.
    flood=$(userinput)
    for _ in $(seq 12); do flood+=$flood; done > /dev/null
    printf "$flood" >&3
    printf "\x05\x00\x00\x05\x03$(zeros 34)\x03" >&3
    sleep 1
    # A leave naming client 1, in two writes: it is this connection that leaves.
    printf '\x0f\x01' >&3; sleep 0.3; printf '\x00\x0f' >&3
    await "$work/server.err" "Client 3 disconnected" 10
    exec 3>&-
    # A connection that closes in the middle of its user information.
    raw_connect
    printf "$(userinfo 3 "$(field Cut 16)" "$(field Ship_Wasp 25)" 1 $levelcount)" | head -c 20 >&3
    exec 3>&-
    await "$work/server.err" "client 3 closed the connection" 10
    # One that never introduces itself.
    raw_connect
    await "$work/server.err" "client 3 sent no user information; dropped" 15
    exec 3>&-
    wait
    grep -q "^steps=1100 " "$work/server.out" || fail "the server did not run to its end"
    grep -q "Network: dropped [0-9]* malformed message(s) from client 3" "$work/server.err" ||
        fail "the malformed bytes were not counted"
    grep -q "Client 1 disconnected" <(sed -n '/Client 3 disconnected/,/client 3 sent no/p' "$work/server.err") &&
        fail "the forged leave let client 1 go"
    for who in Alice Bob; do
        grep -q "Lost connection" "$work/$who.err" && fail "$who lost the server"
        grep -q "^match client=[12] running=1 .* ended=0" "$work/$who.out" || fail "$who did not play to the end"
    done
    grep -q "^object [0-9]* Alice class=1 client=[12]" "$work/Bob.out" || fail "Alice's ship is gone on Bob's side"
    grep -q "^object [0-9]* XXXX" "$work/Bob.out" && fail "the hostile ship outlived its leave"
    ;;
silent)
    net+=(--set net_timeout=3)
    server 900
    client Alice 800
    await "$work/server.err" "Client 1 connected" 20
    await "$work/Alice.err" "Total texture memory" 20
    sleep 1
    alice=$(pgrep -P "$(jobs -p | tail -n 1)")
    [ -n "$alice" ] || fail "no client process to stop"
    kill -STOP "$alice"
    await "$work/server.err" "Network: client 1 timed out" 10
    await "$work/server.err" "Client 1 disconnected" 5
    kill -CONT "$alice"
    wait
    grep -q "^steps=900 " "$work/server.out" || fail "the server did not run to its end"
    ;;
mismatch)
    level=Mismatch
    server 300
    await "$work/server.err" "Server address is" 10
    client Carol 200
    wait
    grep -q "Incorrect level loaded: the server's level has 2 objects, this machine's 1" "$work/Carol.err" ||
        fail "the client did not give both object counts"
    grep -q "^steps=" "$work/Carol.out" && fail "the client played a level it builds otherwise"
    ;;
*) echo "unknown case $case"; exit 2 ;;
esac
echo PASS
