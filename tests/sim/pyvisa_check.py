#!/usr/bin/python3
"""Checks that a VISA client written elsewhere (pyvisa with its pyvisa-py back-end) can use
zq5082-sim: identity, a frequency set and read back, the error queue, and a list.

Usage: pyvisa_check.py PATH-TO-zq5082-sim
Starts and stops the simulator itself. Every wait is bounded; exit status 77 means pyvisa
is not installed (the test is then skipped).
"""
import os
import select
import signal
import subprocess
import sys
import time

from sim_pipes import stop

IDENTITY = '"DRAVEK,ZQ5082K,SIM00001,1.0.0"'


def read_first_line(proc, timeout):
    """The simulator's first stdout line, or None if it does not come in time."""
    deadline = time.monotonic() + timeout
    data = b""
    fd = proc.stdout.fileno()
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            return None
        chunk = os.read(fd, 256)
        if not chunk:
            return None
        data += chunk
    return data.split(b"\n", 1)[0].decode()


def run_checks(port):
    import pyvisa

    failures = []

    def check(name, got, want):
        ok = got == want
        print(("ok    " if ok else "FAIL  ") + name + ": got %r" % (got,) + ("" if ok else ", want %r" % (want,)))
        if not ok:
            failures.append(name)

    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource("TCPIP0::127.0.0.1::%d::SOCKET" % port)
    try:
        inst.timeout = 5000
        inst.read_termination = "\n"
        inst.write_termination = "\n"

        check("identity", inst.query("*IDN?"), IDENTITY)
        inst.write(":SOURce:FREQuency:CW 2500000000.000HZ;")
        check("frequency read back", float(inst.query(":SOURce:FREQuency:CW?;")), 2.5e9)
        check("error queue empty", inst.query(":SYSTem:ERRor?;"), '0,"No error"')

        inst.write(":SOURce:FREQuency:CW 7GHZ")
        check("clamped frequency", float(inst.query(":FREQ?")), 6e9)
        check("range error queued", inst.query(":SYSTem:ERRor?"), '-222,"Data out of range"')
        check("error queue empty again", inst.query(":SYSTem:ERRor?"), '0,"No error"')

        inst.write(":SOURce:LIST:POWer 0.000dBm,-5.000dBm,-7.500dBm;")
        check("list read back", inst.query_ascii_values(":SOURce:LIST:POWer?;"), [0.0, -5.0, -7.5])
    finally:
        inst.close()
        rm.close()
    return failures


def on_alarm(signum, frame):
    raise TimeoutError("check took too long")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    try:
        import pyvisa  # noqa: F401
        import pyvisa_py  # noqa: F401
    except ImportError as e:
        print("skipped: %s (install python3-pyvisa-py)" % e)
        return 77

    # Whatever happens, never hang the test run.
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(45)

    proc = subprocess.Popen([sys.argv[1], "--port", "0"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    failures = ["simulator start"]
    try:
        line = read_first_line(proc, 5)
        print("simulator: %r" % line)
        if line and line.startswith("listening on 127.0.0.1:"):
            failures = run_checks(int(line.rsplit(":", 1)[1]))
    finally:
        status = stop(proc)
        signal.alarm(0)
    if status != 0:
        print("FAIL  simulator exit status %r after SIGTERM" % status)
        failures.append("simulator exit")
    print("pyvisa check: %s" % ("passed" if not failures else "failed: " + ", ".join(failures)))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
