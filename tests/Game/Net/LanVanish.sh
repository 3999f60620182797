#!/bin/bash
# Peers that vanish, on a LAN of machines (LanFixture.sh). A headless server
# (zendrak-sim --serve) on one machine; Alice and Bob play the windowed game
# (zendrak under Xvfb) on two others, joining by "lan"; Carol (headless) on
# a fourth.
#  1. Carol's process is killed: the server frees her slot within the
#     time-out and the others play on.
#  2. The server is killed (SIGKILL): Alice and Bob are back in the menu with
#     "Lost connection to server" within the time-out.
#  3. The server is started again: Alice and Bob join it again.
#  4. The server's link to the bridge is cut (no FIN, no RST reaches anyone):
#     Alice and Bob are back in the menu with "Lost connection to server"
#     within the time-out; the link heals, the server has let them go, and
#     a client joins again.
#   LanVanish.sh SIM ZENDRAK DATA
# Needs root; exits 77 (reported as skipped) without it.
set -u
sim=$1 zendrak=$2 data=$3
. "$(dirname "$0")/LanFixture.sh"
lan_start "$sim" srv c1 c2 c3
timeout_s=4

export ZENDRAK_DEBUG_LOG=1
settings=(--set net_game_name=Vanish --set net_timeout=$timeout_s --set game_type=2 --set game_start_level=Arena)
server() { # name: a server that starts its match at 2 s
    printf '2000 down enter\n2100 up enter\n' > "$work/enter.txt"
    in_ns srv timeout 120 "$sim" --data "$data" "${settings[@]}" --serve --input "$work/enter.txt" --steps 6000 \
        --bot Arena > "$work/$1.out" 2> "$work/$1.err" &
    await "$work/$1.err" "Server address is $lan_subnet.1:" 20
}
windowed() { # machine, name, team, round: the windowed game joining by "lan"
    local home="$work/$2-$4"
    mkdir -p "$home"
    in_ns "$1" timeout 150 xvfb-run -a -s "-screen 0 640x480x24" "$zendrak" --home "$home" --data "$data" \
        "${settings[@]}" --size 640x480 --join lan --name "$2" --team "$3" --bot --seconds 100 \
        > "$home/out.txt" 2>&1 &
}
headless() { # machine, name, team, steps
    in_ns "$1" timeout 120 "$sim" --data "$data" "${settings[@]}" --join lan --set player_name="$2" \
        --set player_team="$3" --steps "$4" Arena > "$work/$2.out" 2> "$work/$2.err" &
}
# Seconds since $1 (date +%s.%N) to now, to a tenth.
since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }
# Both windowed players lost the server within the time-out of $1 and went
# back to the menu (the game ended, the program runs on).
back_in_menu() { # since, round, what happened
    local who log
    for who in Alice Bob; do
        log="$work/$who-$2/Vexo.log"
        await "$log" "Lost connection to server" $((timeout_s + 3))
        echo "$who: lost the server $(since "$1") s after $3"
        await "$log" "Game ends" 5
    done
    sleep 1
    for who in Alice Bob; do
        [ -n "$(program_of "${machine[$who]}" "$work/$who-$2")" ] || fail "$who's game did not stay in the menu"
    done
}
declare -A machine=([Alice]=c1 [Bob]=c2)
# Ends the windowed games of a round (they wait in the menu).
end_round() { for who in Alice Bob; do kill $(program_of "${machine[$who]}" "$work/$who-$1") 2> /dev/null; done; }
# The pid of the program of a machine's namespace that matches $2.
program_of() { for pid in $(ip netns pids "$lan_prefix$1"); do
    grep -qF -- "$2" "/proc/$pid/cmdline" 2> /dev/null && [ "$(cat /proc/$pid/comm)" != timeout ] && echo "$pid"
done; }

# --- 1: Carol's process vanishes.
server server1
windowed c1 Alice 1 1
windowed c2 Bob 2 1
headless c3 Carol 1 5000
for n in 1 2 3; do await "$work/server1.err" "Client $n connected" 60; done
await "$work/Carol.err" "Total texture memory" 20
carol=$(sed -n 's/^Connected to server, client id=\([0-9]*\)$/\1/p' "$work/Carol.err")
[ -n "$carol" ] || fail "Carol has no client id"
sleep 2
kill -9 $(program_of c3 zendrak-sim)
t=$(date +%s.%N)
await "$work/server1.err" "Client $carol disconnected" $((timeout_s + 2))
echo "Carol's slot freed $(since "$t") s after her process was killed"

# --- 2: the server is killed.
sleep 2
for who in Alice Bob; do grep -q "Lost connection" "$work/$who-1/Vexo.log" && fail "$who lost the server early"; done
kill -9 $(program_of srv zendrak-sim)
back_in_menu "$(date +%s.%N)" 1 "the server was killed"

end_round 1

# --- 3: the server again; Alice and Bob join it again.
server server2
windowed c1 Alice 1 2
windowed c2 Bob 2 2
for n in 1 2; do await "$work/server2.err" "Client $n connected" 60; done
for who in Alice Bob; do await "$work/$who-2/Vexo.log" "Connected to server, client id=" 30; done
echo "Alice and Bob joined the server again"
sleep 3

# --- 4: the server's link is cut, then healed.
ip -n "$lan_hub" link set vsrv down
t=$(date +%s.%N)
back_in_menu "$t" 2 "the server's link was cut"
for n in 1 2; do await "$work/server2.err" "Network: client $n timed out" $((timeout_s + 3)); done
end_round 2
ip -n "$lan_hub" link set vsrv up
headless c3 Dave 2 400
await "$work/Dave.err" "Connected to server, client id=" 30
echo "Dave joined after the link healed"

grep -q "Lost connection" "$work/Dave.err" && fail "Dave lost the server"
for f in "$work"/*/Vexo.log "$work"/*.err; do
    grep -q "AddressSanitizer\|runtime error" "$f" && fail "a sanitizer spoke in $f"
done
echo PASS
