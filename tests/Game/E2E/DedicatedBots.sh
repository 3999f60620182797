#!/bin/bash
# A dedicated server with --bots 6 seats six bots; its console's status
# lists them, "kick NAME" takes one off, an unknown name is said so, and
# "bots N" above the client slots fills what there is and says so.
#   DedicatedBots.sh ZENDRAK_SERVER
set -u
server=$1
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
# Ports the system has free now: other tests' servers may run beside this one.
. "$(dirname "${BASH_SOURCE[0]}")/../../FreePorts.sh"
read -r game_port lan_port < <(free_ports)
mkfifo "$work/console"
timeout 60 "$server" Arena --bots 6 --set net_port="$game_port" --set net_lan_port="$lan_port" \
    < "$work/console" > "$work/out" 2>&1 &
pid=$!
exec 3> "$work/console"
# The commands go in once the server has started its level (and seated its
# bots): a loaded machine may take a while to get there.
for _ in $(seq 300); do
    grep -q "^Dedicated server: level" "$work/out" && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done
trap '' PIPE
printf 'status\nkick Bot 2\nkick Nobody\nstatus\nbots 40\nquit\n' >&3 2> /dev/null
exec 3>&-
wait "$pid"
out=$(cat "$work/out")
fail() { echo "FAIL: $1"; echo "$out"; exit 1; }
first=$(echo "$out" | sed '/^Console: kick/q')
[ "$(echo "$first" | grep -c '(bot), team [12]: 0 kills, 0 deaths')" = 6 ] || fail "status lists six bots"
echo "$out" | grep -q 'Bot 2 left (bot, client [0-9]*): kicked' || fail "kick takes the bot off"
echo "$out" | grep -q "kick: nobody is called 'Nobody'" || fail "an unknown name is said so"
second=$(echo "$out" | sed -n '/^Console: kick Nobody/,/^Console: bots/p')
[ "$(echo "$second" | grep -c '(bot), team')" = 5 ] || fail "five bots after the kick"
echo "$out" | grep -q 'Bots: 40 wanted, but a server has 16 client slots' || fail "too many bots is said"
echo "$out" | grep -q 'Bots: 16 seated' || fail "bots fill every free slot"
echo "ok"
