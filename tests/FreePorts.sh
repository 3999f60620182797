# Sourced by process tests. free_ports prints a TCP port and a UDP port the
# system has free on loopback now ("GAME LAN"): tests that run side by side,
# or beside other servers, never hold the same ports.
free_ports() {
    python3 -c '
import socket
t = socket.socket(); t.bind(("127.0.0.1", 0))
u = socket.socket(type=socket.SOCK_DGRAM); u.bind(("127.0.0.1", 0))
print(t.getsockname()[1], u.getsockname()[1])'
}
