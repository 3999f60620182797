#!/usr/bin/env python3
"""A slow link between game clients and a server, for tests.

A TCP relay: every connection made to --listen is carried to --to, each
direction as a link of its own that delays (half the round trip), jitters
(+-JITTER ms at random), throttles (RATE kbit/s) and keeps the order of the
bytes, as a real link carrying TCP does. Commands on standard input act on
every connection at once:
  stall SECONDS   nothing goes through for that long (bytes wait, then come)
  cut             nothing goes through until "heal" (no FIN, no RST either)
  heal            the cut ends; what waited goes on
  quit            the relay ends (it also ends when standard input closes,
                  and after --lifetime seconds whatever happens)
It prints "relay listening on HOST:PORT" once it listens, and at the end a
line with the bytes carried each way.
"""

import argparse
import collections
import os
import random
import selectors
import socket
import sys
import time

READ_SIZE = 65536
SEGMENT = 1448


class Link:
    """One direction of one connection: bytes read from src wait in a queue
    until their time of arrival, then are written to dst."""

    def __init__(self, src, dst, conditions, rng):
        self.src, self.dst = src, dst
        self.conditions = conditions
        self.rng = rng
        self.queue = collections.deque()  # [due, bytes]; b"" is the end of the stream
        self.queued = 0
        self.unsent = b""
        self.free_at = 0.0  # when the line has sent what it holds (throttling)
        self.last_due = 0.0
        self.read_end = False
        self.closed = False
        self.carried = 0

    def wants_read(self):
        return not self.read_end and self.queued + len(self.unsent) < self.conditions.queue_bytes

    def take(self, data, now):
        # A link carries packets: a big read is cut into segments, each sent
        # on when the line has carried it, not when the whole read has.
        for i in range(0, len(data), SEGMENT):
            self.take_segment(data[i:i + SEGMENT], now)
        if not data:
            self.take_segment(data, now)

    def take_segment(self, data, now):
        c = self.conditions
        start = max(now, self.free_at)
        if c.rate_bits > 0:
            self.free_at = start + len(data) * 8.0 / c.rate_bits
        else:
            self.free_at = start
        jitter = self.rng.uniform(-c.jitter, c.jitter) if c.jitter > 0 else 0.0
        due = max(self.free_at + c.one_way + jitter, self.last_due)
        self.last_due = due
        self.queue.append([due, data])
        self.queued += len(data)
        if not data:
            self.read_end = True

    def next_due(self, now):
        if self.unsent:  # the destination was full: try again soon
            return now + 0.005
        return self.queue[0][0] if self.queue else None

    def release(self, now, held_until):
        """Writes what is due. A destination that is gone takes nothing more:
        this direction is closed, the other goes on to its own end."""
        if self.closed:
            return
        while not self.unsent and self.queue and self.queue[0][0] <= now and now >= held_until:
            _, data = self.queue.popleft()
            self.queued -= len(data)
            if not data:
                try:
                    self.dst.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                self.closed = True
                return
            self.unsent = data
        if self.unsent and now >= held_until:
            try:
                sent = self.dst.send(self.unsent)
            except BlockingIOError:
                sent = 0
            except OSError:
                self.closed = True
                self.queue.clear()
                self.queued = 0
                self.unsent = b""
                self.read_end = True
                return
            self.carried += sent
            self.unsent = self.unsent[sent:]


class Conditions:
    def __init__(self, args):
        self.one_way = args.rtt / 2000.0
        self.jitter = args.jitter / 1000.0
        self.rate_bits = args.rate * 1000.0
        self.queue_bytes = args.queue
        self.held_until = 0.0  # a stall ends then
        self.cut = False

    def hold(self):
        return float("inf") if self.cut else self.held_until


def address(text):
    host, _, port = text.rpartition(":")
    return host, int(port)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--listen", type=address, required=True, help="HOST:PORT (port 0: any free port)")
    parser.add_argument("--to", type=address, required=True, help="HOST:PORT of the server")
    parser.add_argument("--rtt", type=float, default=0.0, help="round trip in ms")
    parser.add_argument("--jitter", type=float, default=0.0, help="+- ms on each direction's delay")
    parser.add_argument("--rate", type=float, default=0.0, help="kbit/s each way; 0 for no limit")
    parser.add_argument("--queue", type=int, default=256 * 1024, help="bytes a direction holds before it stops reading")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--lifetime", type=float, default=300.0, help="seconds the relay runs at most")
    args = parser.parse_args()

    conditions = Conditions(args)
    rng = random.Random(args.seed)
    sel = selectors.DefaultSelector()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(args.listen)
    listener.listen(32)
    listener.setblocking(False)
    sel.register(listener, selectors.EVENT_READ, "accept")
    os.set_blocking(sys.stdin.fileno(), False)
    sel.register(sys.stdin, selectors.EVENT_READ, "command")
    host, port = listener.getsockname()
    print(f"relay listening on {host}:{port}", flush=True)

    pairs = []  # [link to the server, link to the client]
    carried = [0, 0]
    commands = b""
    end = time.monotonic() + args.lifetime
    running = True

    def close_pair(pair):
        for link in pair:
            for s in (link.src, link.dst):
                if s.fileno() >= 0:
                    try:
                        sel.unregister(s)
                    except (KeyError, ValueError):
                        pass
                    s.close()
        carried[0] += pair[0].carried
        carried[1] += pair[1].carried
        pairs.remove(pair)

    while running and time.monotonic() < end:
        now = time.monotonic()
        hold = conditions.hold()
        dues = [d for pair in pairs for link in pair if (d := link.next_due(now)) is not None]
        wait = 0.05
        if dues and not conditions.cut:
            wait = min(wait, max(0.0, max(min(dues), hold) - now))
        # Interest follows the queues: a full direction is not read, so the
        # sender's TCP window closes as behind a slow link.
        for pair in pairs:
            for link in pair:
                events = selectors.EVENT_READ if link.wants_read() else 0
                key = sel.get_map().get(link.src)
                if events and key is None:
                    sel.register(link.src, events, link)
                elif not events and key is not None:
                    sel.unregister(link.src)
        for key, _ in sel.select(timeout=wait):
            now = time.monotonic()
            if key.data == "accept":
                try:
                    client, _ = listener.accept()
                except BlockingIOError:
                    continue
                server = socket.create_connection(args.to, timeout=5)
                for s in (client, server):
                    s.setblocking(False)
                    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                pairs.append([Link(client, server, conditions, rng), Link(server, client, conditions, rng)])
            elif key.data == "command":
                try:
                    got = os.read(sys.stdin.fileno(), 4096)
                except BlockingIOError:
                    continue
                if not got:
                    running = False
                    break
                commands += got
                while b"\n" in commands:
                    line, commands = commands.split(b"\n", 1)
                    words = line.decode(errors="replace").split()
                    if not words:
                        continue
                    if words[0] == "stall" and len(words) == 2:
                        conditions.held_until = now + float(words[1])
                    elif words[0] == "cut":
                        conditions.cut = True
                    elif words[0] == "heal":
                        conditions.cut = False
                    elif words[0] == "quit":
                        running = False
                    else:
                        print(f"relay: unknown command {line!r}", file=sys.stderr, flush=True)
                    print(f"relay: {' '.join(words)}", flush=True)
            else:
                link = key.data
                try:
                    data = link.src.recv(READ_SIZE)
                except BlockingIOError:
                    continue
                except OSError:
                    data = b""
                link.take(data, now)
                if not data:
                    sel.unregister(link.src)
        now = time.monotonic()
        hold = conditions.hold()
        for pair in list(pairs):
            for link in pair:
                link.release(now, hold)
            if all(link.closed for link in pair):
                close_pair(pair)
    for pair in list(pairs):
        close_pair(pair)
    print(f"relay carried {carried[0]} bytes to the server, {carried[1]} to the clients", flush=True)


if __name__ == "__main__":
    main()
