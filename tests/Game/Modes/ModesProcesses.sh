#!/bin/bash
# A match of a team mode to its win on loopback: a server started by Enter
# and two headless clients (zendrak-sim) that pick up, fly and deposit or
# download by scripted keys, on the fixture level ModesNet.
#   ModesProcesses.sh SIM DATA FIXTURES MODE PORT
# MODE capture, collect or download. Alice flies for Red and wins; Bob
# (Green) picks up or downloads where he starts, and in COLLECT scores one.
set -u
sim=$1 data=$2 fixtures=$3 mode=$4 port=$5
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
export ZENDRAK_DEBUG_LOG=1
fail() {
    echo "FAIL ($mode): $*"
    for f in "$work"/*.out "$work"/*.err; do echo "--- $f"; grep -v LoadSound "$f" | tail -n 25; done
    exit 1
}

# Key scripts: times are from each runner's start. The match runs before the
# clients join, so their first press at 1.5 s finds it running.
press() { echo "$1 down space"; echo "$(($1 + 80)) up space"; }
fly() { echo "$1 down w"; echo "$(($1 + $2)) up w"; }
case $mode in
capture) # 3 points, one every 2 s while Red's container holds something
    type=3 score=3 winner=0 teams='[3-9],0,0,0' steps=1000
    { press 1500; fly 1900 1300; press 4200; } > "$work/Alice.keys"
    press 1500 > "$work/Bob.keys"
    picked=("Alice Picks up AlienTech tech1" "Bob Picks up AlienTech tech3")
    ;;
collect) # Red brings both of its pieces, Green its one, sooner
    type=4 score=2 winner=0 teams='2,1,0,0' steps=700
    { press 1500; press 1800; fly 2200 1300; press 5200; } > "$work/Alice.keys"
    { press 1500; fly 1900 1300; press 3900; } > "$work/Bob.keys"
    picked=("Alice Picks up AlienTech tech1" "Bob Picks up AlienTech tech3")
    ;;
download) # Use pressed at the port, 3 s there, then flown to the repair base
    type=5 score=1 winner=0 teams='1,0,0,0' steps=800
    { press 1500; fly 5300 1300; } > "$work/Alice.keys"
    press 1500 > "$work/Bob.keys"
    picked=("Alice Downloads from DataPort port1" "Bob Downloads from DataPort port2")
    ;;
*) echo "unknown mode $mode"; exit 2 ;;
esac

common=(--data "$fixtures" --data "$data" --set net_port=$port --set net_lan_port=$((port + 1))
        --set net_broadcast=127.255.255.255 --set net_game_name=ModesTest --set net_timeout=10
        --set game_type=$type --set game_maxscore=$score --step-ms 16 --dump)

printf '# the server starts the match at once\n200 down enter\n300 up enter\n' > "$work/enter.txt"
timeout 90 "$sim" "${common[@]}" --serve --input "$work/enter.txt" --steps $((steps + 200)) \
    ModesNet > "$work/server.out" 2> "$work/server.err" &
for _ in $(seq 1 50); do
    grep -q "Server address is .*:$port" "$work/server.err" && break
    sleep 0.1
done
grep -q "Server address is .*:$port" "$work/server.err" || fail "the server could not listen on $port"
sleep 0.5
for who in Alice Bob; do
    team=1
    [ $who = Bob ] && team=2
    timeout 90 "$sim" "${common[@]}" --join "127.0.0.1:$port" --set player_name=$who --set player_team=$team \
        --input "$work/$who.keys" --steps $steps ModesNet > "$work/$who.out" 2> "$work/$who.err" &
    sleep 0.3
done
wait

# The win, on the server's log and in the score record the clients got.
grep -q "The Red alliance wins the game !" "$work/server.err" || fail "no win in the server's log"
grep -q "^match client=0 running=0 winner=$winner teams=$teams " "$work/server.out" || fail "server's score"
for who in Alice Bob; do
    grep -q "Connected to server, client id=[12]" "$work/$who.err" || fail "$who did not connect"
    grep -q "^match client=[12] running=[01] winner=$winner teams=$teams " "$work/$who.out" || fail "$who's score"
    # Each pilot's pick-up or download is on both message lines.
    for line in "${picked[@]}"; do
        grep -qF "$line" "$work/$who.out" || fail "$who did not see '$line'"
    done
done
# The mode's objects (made by the server's SetupTools) are at the same
# indices with the same classes on the clients (a container's keeper is
# the server's business: the clients see the slot, not the keeper).
tools() { grep -E "^object [0-9]+ (tech|port|Red |Green )" "$1" | sed 's/ client=.*//'; }
[ -n "$(tools "$work/server.out")" ] || fail "the server made no mode objects"
for who in Alice Bob; do
    diff <(tools "$work/server.out") <(tools "$work/$who.out") > "$work/$who.diff" || fail "$who's mode objects differ: $(cat "$work/$who.diff")"
done
# Each client's HUD got its own ship's slots from the server: the four
# slots of weapons and stores hold something.
for who in Alice Bob; do
    id=$(sed -n 's/.*Connected to server, client id=\([0-9]*\).*/\1/p' "$work/$who.err" | head -n 1)
    grep -Eq "^slots client=$id active=[1-5]( [1-4]:[1-9][0-9]*:[0-9]+:[^ ]*){4} " "$work/$who.out" ||
        fail "$who's HUD has no slots of its ship: $(grep '^slots' "$work/$who.out")"
done
echo PASS
