#!/bin/bash
# A dedicated server of Arena with six bots and one client: the client
# knows the six bots and itself (the rows of its score table). Then a full
# server (sixteen bots): a person joining takes a bot's slot, that bot
# leaves, and the person plays. Ports are taken free at run time.
#   DedicatedBotsAndClient.sh ZENDRAK ZENDRAK_SIM
set -u
zendrak=$1 sim=$2
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
fail() {
    echo "--- server"; tail -n 40 "$work/server.txt"
    echo "--- client"; tail -n 40 "$work/client.txt"
    echo "FAIL: $*"
    exit 1
}
. "$(dirname "${BASH_SOURCE[0]}")/../../FreePorts.sh"
# server BOTS: a dedicated server on fresh ports; sets game_port, lan_port.
server() {
    read -r game_port lan_port < <(free_ports)
    mkdir -p "$work/home"
    timeout 90 "$zendrak" --home "$work/home" --dedicated Arena --bots "$1" \
        --set net_port="$game_port" --set net_lan_port="$lan_port" < /dev/null > "$work/server.txt" 2>&1 &
    for _ in $(seq 300); do
        grep -q "^Dedicated server: level" "$work/server.txt" && return 0
        sleep 0.1
    done
    fail "the server did not start its level"
}
client() {
    timeout 60 "$sim" --join "127.0.0.1:$game_port" --set net_lan_port="$lan_port" --set player_name=Carol \
        --set net_timeout=15 --steps 300 --step-ms 16 --dump Arena > "$work/client.txt" 2>&1 ||
        fail "the client failed"
}

server 6
client
[ "$(grep -c '^player client=[0-9]* name=Bot [1-6] team=[12] ' "$work/client.txt")" = 6 ] ||
    fail "the client does not know six bots"
grep -q '^player client=[0-9]* name=Carol team=' "$work/client.txt" || fail "the client does not know itself"
kill %1 2>/dev/null; wait

server 16
grep -q "Bots: 16 seated\|Bot 16 joined" "$work/server.txt" || fail "sixteen bots were not seated"
client
grep -q 'Bot [0-9]* left (bot, client [0-9]*): a person took its slot' "$work/server.txt" ||
    fail "no bot gave its slot up"
grep -q 'Carol joined (client [0-9]*' "$work/server.txt" || fail "the person was not admitted"
[ "$(grep -c '^player client=[0-9]* name=Bot [0-9]* ' "$work/client.txt")" = 15 ] ||
    fail "the client does not know fifteen bots"
echo ok
