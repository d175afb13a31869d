#!/usr/bin/python3
"""Checks that VXI-11 clients written elsewhere find zq5082-sim through its portmapper on
port 111 and talk to it as to a LAN instrument: pyvisa-py on TCPIP0::127.0.0.1::inst0::INSTR,
or lxi-tools' `lxi scpi`.

Usage: vxi11_clients_check.py PATH-TO-zq5082-sim pyvisa|lxi
Starts and stops the simulator itself; every wait is bounded. CTest runs it through
tests/netns/run_in_netns.sh, in a network namespace of its own where port 111 is free.
Exit status 77 (skipped) when port 111 cannot be bound even so, or the client is not
installed; the reason is printed.
"""
import shutil
import signal
import subprocess
import sys

from sim_pipes import read_lines, stop

IDENTITY = '"DRAVEK,ZQ5082K,SIM00001,1.0.0"'
SKIP = 77


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, name, got, want):
        ok = got == want

        def shown(v):
            text = repr(v)
            return text if len(text) <= 120 else text[:120] + "..."

        print(("ok    " if ok else "FAIL  ") + name + ": got " + shown(got) + ("" if ok else ", want " + shown(want)))
        if not ok:
            self.failures.append(name)


def check_pyvisa(checks):
    import pyvisa

    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource("TCPIP0::127.0.0.1::inst0::INSTR")
    try:
        inst.timeout = 5000
        inst.read_termination = "\n"
        inst.write_termination = "\n"
        checks.check("identity", inst.query("*IDN?"), IDENTITY)
        inst.write(":SOURce:FREQuency:CW 2500000000.000HZ;")
        checks.check("frequency read back", float(inst.query(":SOURce:FREQuency:CW?;")), 2.5e9)
        # Longer than the link's maximum receive size: pyvisa-py sends it in pieces.
        values = [1e9 + 1000.0 * i for i in range(1601)]
        inst.write(":SOURce:LIST:FREQuency " + ",".join("%.3fHz" % v for v in values) + ";")
        checks.check("list points", int(inst.query(":SOURce:LIST:FREQuency:POINts?;")), 1601)
        checks.check("list read back", inst.query_ascii_values(":SOURce:LIST:FREQuency?;"), values)
        checks.check("error queue empty", inst.query(":SYSTem:ERRor?;"), '0,"No error"')
    finally:
        inst.close()
        rm.close()


def check_lxi(checks):
    def scpi(command):
        out = subprocess.run(["lxi", "scpi", "--address", "127.0.0.1", "--timeout", "5", command],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=20)
        return out.returncode, out.stdout.decode(errors="replace").strip()

    checks.check("identity", scpi("*IDN?"), (0, IDENTITY))
    checks.check("set", scpi(":FREQ 3GHZ")[0], 0)
    checks.check("frequency read back", scpi(":FREQ?"), (0, "+3.00000000000E+09"))
    checks.check("error queue empty", scpi(":SYST:ERR?"), (0, '0,"No error"'))


def on_alarm(signum, frame):
    raise TimeoutError("check took too long")


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("pyvisa", "lxi"):
        print(__doc__)
        return 2
    client = sys.argv[2]
    if client == "pyvisa":
        try:
            import pyvisa  # noqa: F401
            import pyvisa_py  # noqa: F401
        except ImportError as e:
            print("skipped: %s (install python3-pyvisa-py)" % e)
            return SKIP
    elif shutil.which("lxi") is None:
        print("skipped: lxi not found (install lxi-tools)")
        return SKIP

    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(50)
    proc = subprocess.Popen([sys.argv[1], "--port", "0", "--vxi11-port", "0", "--portmapper-port", "111"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    checks = Checks()
    try:
        lines = read_lines(proc.stdout, 3, 5)
        print("simulator: %r" % lines)
        if len(lines) < 3 or not lines[2].startswith("portmapper on 127.0.0.1:111"):
            stop(proc)
            why = proc.stderr.read().decode(errors="replace").strip()
            if "portmapper" in why:
                print("skipped: port 111 cannot be bound here (%s)" % why)
                return SKIP
            print("FAIL  simulator did not start: %s" % why)
            return 1
        if client == "pyvisa":
            check_pyvisa(checks)
        else:
            check_lxi(checks)
    finally:
        status = stop(proc)
        signal.alarm(0)
    if status != 0:
        print("FAIL  simulator exit status %r after SIGTERM" % status)
        checks.failures.append("simulator exit")
    print("%s over VXI-11: %s" % (client, "passed" if not checks.failures else "failed: " + ", ".join(checks.failures)))
    return 0 if not checks.failures else 1


if __name__ == "__main__":
    sys.exit(main())
