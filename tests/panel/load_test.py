#!/usr/bin/env python3
"""zq5082 panel under connections without its token, run in a network
namespace of its own (tests/netns/run_in_netns.sh) under `zq5082-sim --run`:

- 1000 idle connections and 30 that send a header byte every 3 s: the owner's
  request (with the token) is answered all the same, and a stranger's request
  gets its 401;
- the panel holds at most 32 connections of one address and 256 in all: of
  1000 idle connections from one address at least 968 are closed by it, and
  with 400 more from 40 addresses at most 256 of the test's stay open;
- with --request-timeout 1000, connections that trickle a head or an owner's
  body are closed by the panel, although they keep sending.

Counts decide: the only bound on time is a generous one on each wait.
Addresses 127.0.0.2 and up are loopback addresses of the namespace.

Usage: load_test.py ZQ5082
"""
import atexit
import resource
import select
import socket
import sys
import threading
import time

import panel_util
from panel_util import Panel

ZQ = sys.argv[1]
BOUND = 60
PER_PEER, IN_ALL = 32, 256
failures = []

soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
wanted = 4096 if hard == resource.RLIM_INFINITY else min(hard, 4096)
if soft < wanted:
    resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))


running = []  # stopped however the test ends: a panel is never left serving


def start_panel(*extra):
    panel = Panel(ZQ, *extra)
    running.append(panel)
    return panel


atexit.register(lambda: [p.stop() for p in running if p.proc.poll() is None])


def connect(panel, source):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source, 0))
    s.settimeout(BOUND)
    s.connect((panel.host, panel.port))
    return s


def closed_by_panel(sockets, want=None, quiet=1.0, bound=BOUND):
    """The sockets the panel has closed (EOF or reset, perhaps after a short
    reply), read until `want` of them are closed, or else until none closes
    for `quiet` seconds; at most `bound` seconds."""
    closed = set()
    by_fd = {s.fileno(): s for s in sockets}
    poller = select.poll()
    for fd in by_fd:
        poller.register(fd, select.POLLIN)
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline and len(closed) < len(sockets):
        if want is not None and len(closed) >= want:
            break
        ready = poller.poll(quiet * 1000)
        if not ready and want is None:
            break
        for fd, _ in ready:
            s = by_fd[fd]
            try:
                s.setblocking(False)
                data = s.recv(65536)
                if data:
                    continue  # a reply (408, 503) comes before the close
            except BlockingIOError:
                continue
            except OSError:
                pass
            closed.add(s)
            poller.unregister(fd)
    return closed


class Trickle:
    """Sends one byte on each socket every `every` seconds until stopped."""

    def __init__(self, sockets, every, byte=b"a"):
        self.sockets, self.every, self.byte = sockets, every, byte
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop.wait(self.every):
            for s in self.sockets:
                try:
                    s.send(self.byte)
                except OSError:
                    pass

    def end(self):
        self.stop.set()
        self.thread.join()


def owner_answered(panel, what):
    try:
        status, body = panel.get("status")
    except OSError as e:
        failures.append(f"{what}: the owner's request was not answered ({e})")
        report()
    if status != 200 or "registers" not in body:
        failures.append(f"{what}: the owner's request got {status} {body!r}")


def report():
    panel_util.report(failures, "panel under load: the owner answered, the limits held, slow requests ended")


def close_all(sockets):
    for s in sockets:
        s.close()


# ---- 1000 idle connections and 30 slow ones: the owner is answered ----
panel = start_panel()
idle = [connect(panel, "127.0.0.2") for _ in range(1000)]
slow = [connect(panel, "127.0.0.3") for _ in range(30)]
for s in slow:
    s.send(b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
trickle = Trickle(slow, 3.0)
owner_answered(panel, "with 1000 idle and 30 slow connections open")
try:
    stranger = connect(panel, "127.0.0.4")
    stranger.sendall(b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
    reply = stranger.recv(4096)
    if not reply.startswith(b"HTTP/1.1 401"):
        failures.append(f"a request without the token got {reply[:60]!r}, not 401")
    stranger.close()
except OSError as e:
    failures.append(f"a request without the token was not answered ({e})")

# At most 32 connections of one address are held.
closed = closed_by_panel(idle)
if len(idle) - len(closed) > PER_PEER:
    failures.append(f"of 1000 idle connections from one address, {len(idle) - len(closed)} are held, "
                    f"not at most {PER_PEER}")

# At most 256 in all: 400 more from 40 addresses (10 each, under the limit per address).
spread = [connect(panel, f"127.0.1.{1 + i % 40}") for i in range(400)]
owner_answered(panel, "with 400 more connections from 40 addresses")
ours = [s for s in idle if s not in closed] + slow + spread
still = len(ours) - len(closed_by_panel(ours))
if still > IN_ALL:
    failures.append(f"{still} of the test's connections are held, not at most {IN_ALL}")
trickle.end()
close_all(idle + slow + spread)
panel.stop()

# ---- the time a request may take ----
panel = start_panel("--request-timeout", "1000")
slow = [connect(panel, "127.0.0.3") for _ in range(30)]
for s in slow:
    s.send(b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
body = connect(panel, "127.0.0.1")
body.send((f"POST /api/set HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Panel-Token: {panel.token}\r\n"
           "Content-Type: application/json\r\nContent-Length: 1000\r\n\r\n{").encode())
trickle = Trickle(slow + [body], 0.2, b" ")
closed = closed_by_panel(slow + [body], want=31)
trickle.end()
if len(closed) != 31:
    failures.append(f"with --request-timeout 1000, {31 - len(closed)} of 31 connections that keep trickling "
                    "are still held")
owner_answered(panel, "after the slow connections were closed")
close_all(slow + [body])
panel.stop()

report()
