#!/bin/bash
# A client that sends its input but reads nothing (DeafClient.py) is cut
# with the send-queue message once what waits for it passes net_send_queue,
# not as timed out; the server plays on. On loopback, free ports.
#   DeafClient.sh SIM DATA
set -u
sim=$1 data=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/LanFixture.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../../FreePorts.sh"
read -r game_port lan_port < <(free_ports)
export ZENDRAK_DEBUG_LOG=1
printf '1000 down enter\n1100 up enter\n' > "$work/enter.txt"
timeout 90 "$sim" --data "$data" --set net_port="$game_port" --set net_lan_port="$lan_port" \
    --set net_broadcast=127.255.255.255 --set game_type=2 --set net_timeout=5 --set net_send_queue=65536 \
    --serve --bots 15 --bot --input "$work/enter.txt" --steps 1200 Arena > "$work/server.out" 2> "$work/server.err" &
await "$work/server.err" "Server address is" 20
timeout 80 python3 "$here/DeafClient.py" 127.0.0.1:"$game_port" --seconds 40 > "$work/deaf.out" 2>&1
cat "$work/deaf.out"
grep -q "deaf client: client id 1" "$work/deaf.out" || fail "the deaf client did not join"
grep -q "deaf client: cut after" "$work/deaf.out" || fail "the deaf client was not cut"
grep -q "Network: client 1 dropped, more than 65536 bytes waited to be sent" "$work/server.err" ||
    fail "no send-queue message"
grep -q "client 1 timed out" "$work/server.err" && fail "the deaf client was timed out"
wait
grep -q "^steps=1200 " "$work/server.out" || fail "the server did not play on to its end"
echo PASS
