#!/bin/bash
# A windowed client waiting for a server that accepts but never answers:
# the window keeps being drawn (a screenshot of the menu with its banner is
# written while it waits) and Escape gives the start up; the game then
# stays at the menu and quits on its time limit.
#   ConnectingWindow.sh ZENDRAK
set -u
zendrak=$1
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; grep -v "^Supported\|LoadSound" "$work/home/Vexo.log" 2>/dev/null | tail -n 40; exit 1; }

# A listener that takes connections and says nothing; it prints its port.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(4)
print(s.getsockname()[1], flush=True)
held = []
end = time.time() + 60
s.settimeout(0.5)
while time.time() < end:
    try:
        held.append(s.accept()[0])
    except socket.timeout:
        pass
' > "$work/port" &
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || fail "the silent listener did not start"

printf '# Escape while connecting\n2500 down escape\n2600 up escape\n' > "$work/input.txt"
mkdir -p "$work/home"
ZENDRAK_INPUT_REPLAY="$work/input.txt" timeout 60 "$zendrak" --home "$work/home" --join 127.0.0.1 --set net_port="$port" --set net_timeout=20 \
    --shot-at 20 "${SHOT:-$work/waiting.bmp}" --seconds 5 > "$work/out" 2>&1
log="$work/home/Vexo.log"
grep -q "Connecting to server 127.0.0.1" "$log" || fail "the client did not connect"
grep -q "The start was given up (Escape)" "$log" || fail "Escape did not give the start up"
grep -q "Could not connect to server" "$log" || fail "the start did not fail"
[ -s "${SHOT:-$work/waiting.bmp}" ] || fail "no frame was drawn while the client waited"
echo "PASS: the window was drawn while connecting and Escape gave the start up"
