#!/usr/bin/env python3
"""zq5082 end to end, run under `zq5082-sim --run`: each command, then what
the simulator holds afterwards, read with a raw query; failures give a clear
message and status 1, usage errors status 2.

Usage: e2e.py ZQ5082 TIMEOUT_VISA_STUB   (ZQ5082_RESOURCE names the simulator)
"""
import json
import os
import subprocess
import sys
import tempfile

ZQ, STUB = sys.argv[1], sys.argv[2]
failures = []


def run(*args, env=None):
    full = dict(os.environ, **(env or {}))
    p = subprocess.run([ZQ, *args], capture_output=True, text=True, env=full, timeout=120)
    return p.returncode, p.stdout.strip(), p.stderr.strip()


def check(args, status=0, out=None, err=None, then=None, env=None):
    code, stdout, stderr = run(*args, env=env)
    problems = []
    if code != status:
        problems.append(f"status {code}, not {status}")
    if out is not None and stdout != out:
        problems.append(f"stdout {stdout!r}, not {out!r}")
    if err is not None and err not in stderr:
        problems.append(f"stderr {stderr!r} lacks {err!r}")
    if then is not None:
        query, expected = then
        _, seen, _ = run("scpi", query)
        if seen != expected:
            problems.append(f"the simulator answers {query} with {seen!r}, not {expected!r}")
    if problems:
        failures.append(f"zq5082 {' '.join(args)}: " + "; ".join(problems))


# Readable settings: set, print back with units, and the instrument holds them.
check(["freq", "2.5GHz"], out="2.5 GHz", then=(":FREQ:CW?", "+2.50000000000E+09"))
check(["freq"], out="2.5 GHz")
check(["power", "-10.5dBm"], out="-10.5 dBm", then=(":POW?", "-1.05000000000E+01"))
check(["rf", "on"], out="on", then=(":OUTP?", "1"))
check(["rf", "off"], out="off", then=(":OUTP?", "0"))
check(["mod", "on"], out="on", then=(":OUTP:MOD?", "1"))
check(["sweep", "start", "1 GHz"], out="1 GHz", then=(":FREQ:STAR?", "+1.00000000000E+09"))
check(["sweep", "points", "101"], out="101", then=(":SWE:POIN?", "101"))
check(["sweep", "dwell", "2ms"], out="2 ms")
check(["sweep", "single"], out="")
check(["am", "depth", "30"], out="30 %")
check(["am", "on"], out="on")
check(["pulse", "width", "1us"], out="1 us")
check(["--json", "freq"], out='{"setting": "freq", "value": 2500000000, "text": "2.5 GHz"}')

# Any function by its stem.
check(["set", "PowLev", "-20"], then=(":POW?", "-2.00000000000E+01"))
check(["get", "PowLev"], out="-20")
check(["set", "FreqCw", "1.5G"], then=(":FREQ:CW?", "+1.50000000000E+09"))
check(["get", "QurFreqCw"], out="1500000000")
check(["set", "AlcBw", "2"])
check(["get", "AlcBw"], out="2")
check(["exec", "Cls"])
check(["--json", "get", "SwpsDots"], out='{"SwpsDots": 101}')

# Identity, errors, status, raw SCPI.
code, out, _ = run("idn")
if code != 0 or "ZQ5082K" not in out:
    failures.append(f"idn: {code} {out!r}")
check(["scpi", ":BOGus"])
check(["errors"], out='-113,"Undefined header"')
check(["errors"], out="no errors")
check(["status"])
code, out, _ = run("--json", "status")
if code != 0 or "status byte" not in json.loads(out):
    failures.append(f"status --json: {code} {out!r}")

# Lists: a CSV up, the instrument's list back.
with tempfile.TemporaryDirectory() as tmp:
    csv = os.path.join(tmp, "list.csv")
    with open(csv, "w") as f:
        f.write("frequency,power,dwell\n# a comment\n1GHz,-10,1ms\n2e9,-5dBm,2000\n3 GHz,0,3us\n")
    check(["list", "load", csv], out="3 points loaded", then=(":LIST:FREQ:POIN?", "3"))
    code, out, _ = run("--json", "list", "show")
    shown = json.loads(out) if code == 0 else {}
    if shown.get("frequency") != [1e9, 2e9, 3e9] or shown.get("dwell") != [1e6, 2000, 3000]:
        failures.append(f"list show: {code} {out!r}")
    bad = os.path.join(tmp, "bad.csv")
    with open(bad, "w") as f:
        f.write("1GHz,-10,1ms\n2GHz,loud,1ms\n")
    check(["list", "load", bad], status=2, err="bad.csv:2")
    check(["list", "load", tmp], status=2, err="is a directory")
    # Settings files.
    ini = os.path.join(tmp, "bench.ini")
    check(["settings", "create", ini])
    code, out, _ = run("--json", "settings", "load", ini)
    if code != 0 or json.loads(out).get("zq5082Number.FreqCw") != 1e9:
        failures.append(f"settings load: {code} {out[:200]!r}")
    check(["settings", "load", os.path.join(tmp, "none", "x.ini")], status=1, err="-10019")

# Discovery over the LAN finds the simulator.
port = os.environ["ZQ5082_SIM_PORT"]
code, out, _ = run("discover", "--lan", f"127.0.0.1:{port}")
if code != 0 or "ZQ5082K" not in out:
    failures.append(f"discover: {code} {out!r}")

# --trace writes a session record; the simulator replays it for the same command, and stops a different one.
with tempfile.TemporaryDirectory() as tmp:
    record = os.path.join(tmp, "freq.rec")
    check(["--trace", record, "freq", "1.5GHz"], out="1.5 GHz")
    with open(record) as f:
        if not f.readline() == "zq5082-record 1\n":
            failures.append("--trace: the record has no header")
    sim = os.environ["ZQ5082_SIM"]
    for value, status, said in (("1.5GHz", 0, "every recorded exchange was used"),
                                ("1.6GHz", 3, 'received: ":SOURce:FREQuency:CW 1600000000.000HZ;"')):
        p = subprocess.run([sim, "--port", "0", "--replay", record, "--run", ZQ, "freq", value],
                           capture_output=True, text=True, timeout=120)
        if p.returncode != status or said not in p.stderr:
            failures.append(f"replay of freq {value}: status {p.returncode}, stderr {p.stderr!r}")

# Failures: a clear message and status 1.
check(["-r", "TCPIP0::127.0.0.1::1::SOCKET", "idn"], status=1, err="open TCPIP0::127.0.0.1::1::SOCKET")
check(["set", "AlcBw", "9"], status=1, err="-10003 The Boolean|Enum parameter is wrong")
check(["idn"], status=1, err="-1073807339", env={"ZQ5082_VISA_LIBRARY": STUB})
# Usage errors: status 2.
check(["freq", "2.5XHz"], status=2, err="unknown unit")
check(["set", "NoSuchThing", "1"], status=2, err="no set function")
check(["set", "PowAtt", "1.5"], status=2, err="whole number")
check(["frobnicate"], status=2, err="unknown command")
check(["--bogus", "idn"], status=2, err="unknown option")
check(["idn"], status=2, err="no instrument", env={"ZQ5082_RESOURCE": ""})

# Help for each command.
for command in ("idn", "get", "list", "settings", "discover", "scpi"):
    code, out, _ = run(command, "--help")
    if code != 0 or not out.startswith("zq5082 " + command):
        failures.append(f"{command} --help: {code} {out[:60]!r}")
code, out, _ = run("freq", "--help")
if code != 0 or "freq [2.5GHz]" not in out:
    failures.append(f"freq --help: {code} {out[:60]!r}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all zq5082 cases passed")
