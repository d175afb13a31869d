#!/usr/bin/env python3
"""zq5082 --sim panel: the process the shell started is the front end, and the
simulator is its child; the two end together. Killed outright, the front end
takes the simulator with it; a simulator that dies makes the panel say so and
exit 1; SIGTERM stops both, exit 0. Processes are found in /proc; every wait
ends at a generous bound.

Usage: sim_child_test.py ZQ5082   (ZQ5082_SIM names the simulator)
"""
import os
import re
import signal
import subprocess
import sys
import time

import panel_util

ZQ = sys.argv[1]
BOUND = 30  # seconds: only a process that never ends reaches it
failures = []


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # pid (comm) state ppid ...: comm may hold spaces and parentheses
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def program(pid):
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe"))
    except OSError:
        return ""


def ended(pid):
    """Gone, or a zombie nobody has reaped yet."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return True
    return stat[stat.rindex(")") + 2] == "Z"


def wait_ended(pid):
    deadline = time.monotonic() + BOUND
    while time.monotonic() < deadline:
        if ended(pid):
            return True
        time.sleep(0.05)
    return False


def start():
    """The front end and its simulator, once the panel printed its address."""
    proc = subprocess.Popen([ZQ, "--sim", "panel", "--port", "0"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)
    line = proc.stdout.readline()
    if not re.search(r"http://127\.0\.0\.1:\d+/\?token=[0-9a-f]+", line):
        proc.kill()
        raise SystemExit(f"zq5082 --sim panel printed no address: {line!r} {proc.stderr.read()!r}")
    front = program(proc.pid)
    kids = children(proc.pid)
    sims = [c for c in kids if program(c) == "zq5082-sim"]
    if front != "zq5082" or len(sims) != 1:
        failures.append(f"the shell's process is {front!r} (pid {proc.pid}), with the children "
                        f"{[(c, program(c)) for c in kids]}: not zq5082 with one zq5082-sim")
        for c in kids:
            os.kill(c, signal.SIGKILL)
        proc.kill()
        proc.communicate()
        report()
    return proc, sims[0]


def report():
    panel_util.report(failures, "zq5082 --sim panel: the front end is the parent, and the two end together")


# The front end killed outright: the simulator ends too.
proc, sim = start()
proc.kill()
proc.communicate()
if not wait_ended(sim):
    failures.append(f"the front end was killed, and its simulator (pid {sim}) still runs")
    os.kill(sim, signal.SIGKILL)

# The simulator killed: the panel says so and ends, exit 1.
proc, sim = start()
os.kill(sim, signal.SIGKILL)
try:
    out, err = proc.communicate(timeout=BOUND)
    if proc.returncode != 1 or "the simulator it served has ended" not in err:
        failures.append(f"the simulator was killed: the panel ended with {proc.returncode}, saying {err!r}")
except subprocess.TimeoutExpired:
    proc.kill()
    proc.communicate()
    failures.append("the simulator was killed, and the panel still serves")

# SIGTERM (as Ctrl-C): both stop, exit 0, the simulator reaped by the front end.
proc, sim = start()
proc.send_signal(signal.SIGTERM)
try:
    out, err = proc.communicate(timeout=BOUND)
    if proc.returncode != 0 or "stopped" not in out:
        failures.append(f"SIGTERM: the panel ended with {proc.returncode}: {out!r} {err!r}")
    if not ended(sim):
        failures.append(f"SIGTERM: the panel ended, and its simulator (pid {sim}) still runs")
except subprocess.TimeoutExpired:
    proc.kill()
    proc.communicate()
    failures.append("SIGTERM: the panel did not stop")

report()
