#!/usr/bin/env python3
"""A game client that never reads, for tests.

It joins a server (HOST:PORT): reads its client id, introduces itself, then
sends an idle input record every 33 ms and reads nothing more, so that what
the server sends it piles up. It ends when the server cuts it (a send
fails) or after --seconds, and says which.
"""

import argparse
import socket
import struct
import sys
import time

NETMSG_IDFROMSERVER = 1
NETMSG_USERINPUT = 8
NETMSG_USERINFO = 12


def user_info(client_id, level_count, name):
    body = struct.pack("<H16s25sb8sH", client_id, name.encode()[:16], b"Ship_Wasp", 1, b"", level_count)
    return bytes([NETMSG_USERINFO]) + body + bytes([NETMSG_USERINFO])


def user_input(ticks):
    body = struct.pack("<H21s3f", ticks, b"", 0.0, 0.0, 0.0)
    return bytes([NETMSG_USERINPUT]) + body + bytes([NETMSG_USERINPUT])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("server", help="HOST:PORT")
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--name", default="Deaf")
    args = parser.parse_args()
    host, _, port = args.server.rpartition(":")
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    # A small receive window: the bytes the server sends stay with it.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.settimeout(10)
    s.connect((host, int(port)))
    answer = b""
    while len(answer) < 10:
        got = s.recv(10 - len(answer))
        if not got:
            sys.exit("deaf client: the server closed before it gave a client id")
        answer += got
    client_id, _, level_count, _ = struct.unpack("<HHHH", answer[1:9])
    if answer[0] != NETMSG_IDFROMSERVER or client_id == 0:
        sys.exit("deaf client: refused")
    print(f"deaf client: client id {client_id}", flush=True)
    s.sendall(user_info(client_id, level_count, args.name))
    start = time.monotonic()
    s.settimeout(1)
    while time.monotonic() - start < args.seconds:
        try:
            s.sendall(user_input(33))
        except OSError as e:
            print(f"deaf client: cut after {time.monotonic() - start:.1f} s ({e.strerror})", flush=True)
            return
        time.sleep(0.033)
    print(f"deaf client: still connected after {args.seconds:.0f} s", flush=True)


if __name__ == "__main__":
    main()
