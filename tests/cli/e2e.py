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

from cli_cases import Cases

ZQ, STUB = sys.argv[1], sys.argv[2]
cases = Cases(ZQ)
run, check, failures = cases.run, cases.check, cases.failures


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
code, out, _ = run("--json", "freq")
if code != 0 or out != json.dumps({"setting": "freq", "value": 2500000000, "text": "2.5 GHz"}, separators=(",", ":")):
    failures.append(f"--json freq: {code} {out!r}")

# Any function by its stem.
check(["set", "PowLev", "-20"], then=(":POW?", "-2.00000000000E+01"))
check(["get", "PowLev"], out="-20 dBm")
check(["set", "FreqCw", "1.5G"], then=(":FREQ:CW?", "+1.50000000000E+09"))
check(["get", "QurFreqCw"], out="1.5 GHz")
check(["set", "AlcBw", "2"])
check(["get", "AlcBw"], out="2")
check(["exec", "Cls"])
check(["--json", "get", "SwpsDots"], out='{"SwpsDots":101}')

# The reference entry of a function, a forwarder or a stem; no instrument needed.
code, out, _ = run("describe", "FreqCw", env={"ZQ5082_RESOURCE": ""})
for piece in ("### ZQ5082_SetFreqCw", "### ZQ5082_QurFreqCw", "9000 to 6000000000 Hz, default 1000000000 Hz",
              "`long SetFreqCwDrvBasic(double tmpFreqCw)`", "`ZQ5082drv` line 20000"):
    if code != 0 or piece not in out:
        failures.append(f"describe FreqCw: {code}, lacks {piece!r}")
code, out, _ = run("describe", "SetAlcBwDrvBasic")
if code != 0 or out.count("### ") != 1 or "1 `1kHz`" not in out:
    failures.append(f"describe SetAlcBwDrvBasic: {code} {out[:80]!r}")
# The names the other front ends use describe their setting's functions.
for name in ("frequency", "freq", "rf_on"):
    code, out, _ = run("describe", name)
    if code != 0 or out.count("### ") != 2 or ("### ZQ5082_SetFreqCw" not in out and name != "rf_on"):
        failures.append(f"describe {name}: {code} {out[:80]!r}")
check(["describe", "Nope"], status=2, err="no exported function or datum is named 'Nope'")
check(["describe"], status=2, err="describe takes one NAME")
# Whole numbers for an integer parameter, within its C type.
check(["set", "PowAtt", "1.5"], status=2, err="not a whole number")
check(["set", "AlcBw", "70000"], status=2, err="not a whole number")

# Identity, errors, status, raw SCPI.
code, out, _ = run("idn")
if code != 0 or "ZQ5082K" not in out:
    failures.append(f"idn: {code} {out!r}")
# A command the instrument refuses fails, and its entry is taken out of the queue;
# --no-check leaves the queue to the errors command.
check(["scpi", ":BOGus"], status=1, err='instrument error: -113,"Undefined header"')
check(["errors"], out="no errors")
check(["--no-check", "scpi", ":BOGus"])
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
        f.write("frequency,power,dwell\n# a comment\n1GHz,-10,1ms\n2e9,-5dBm,2000ns\n3 GHz,0,3us\n")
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
    # The unit rule of the command line holds in the file: a dwell needs a unit.
    with open(bad, "w") as f:
        f.write("1GHz,-10,1ms\n2GHz,-5,2000\n")
    check(["list", "load", bad], status=2, err="bad.csv:2: field 3 (dwell): '2000' needs a unit")
    # A byte-order mark and a header naming units: every point arrives.
    with open(bad, "wb") as f:
        f.write(b"\xef\xbb\xbffrequency (GHz), power (dBm), dwell (ms)\n1,-10,1\n2,-5,1\n3,0,1\n")
    check(["list", "load", bad], out="3 points loaded", then=(":LIST:FREQ:POIN?", "3"))
    # Points the instrument refuses: no success reported, exit 1.
    with open(bad, "w") as f:
        f.write("1GHz,-10,1ms\n9GHz,40,1ms\n")
    check(["list", "load", bad], status=1, out="", err="instrument error: -222")
    check(["errors"], out="no errors")
    # Settings files.
    ini = os.path.join(tmp, "bench.ini")
    check(["settings", "create", ini])
    code, out, _ = run("--json", "settings", "show", ini)
    if code != 0 or json.loads(out).get("FreqCw") != {"value": 1e9, "unit": "Hz"}:
        failures.append(f"settings show FILE: {code} {out[:200]!r}")
    check(["settings", "load", os.path.join(tmp, "none", "x.ini")], status=1, err="-10019")
    # The instrument's setup: snapshot, wipe, apply, compare.
    setup = (":FREQ 2.5GHz;:POW -12.34;:SWE:POIN 101;:LIST:MAN 50;:AM:STAT ON;:AM:DEPT 45;"
             ":LIST:FREQ 1GHz,2GHz,3GHz;:LIST:POW 0,-1,-2;:LIST:DWEL 1us,2us,3us;:FREQ:MODE LIST")
    run("scpi", setup)
    snap = os.path.join(tmp, "snap.ini")
    check(["settings", "snapshot", snap])
    check(["settings", "diff", snap], out="")
    run("scpi", ":SYST:SEC:ERAS;*RST;*CLS")
    code, out, _ = run("settings", "diff", snap)
    if code != 1 or "FreqCw" not in out or "ListFreq points" not in out:
        failures.append(f"settings diff after a reset: {code} {out[:300]!r}")
    check(["settings", "apply", snap], then=(":LIST:MAN?", "50"))
    check(["settings", "diff", snap], out="")
    run("scpi", ":POW -5")
    check(["settings", "diff", snap], status=1, out="PowLev               file -12.34 dBm, instrument -5.00 dBm")
    code, out, _ = run("--json", "settings", "diff", snap)
    if code != 1 or json.loads(out) != {"equal": False, "differences": [
            {"name": "PowLev", "file": -12.34, "instrument": -5, "unit": "dBm"}]}:
        failures.append(f"settings diff --json: {code} {out[:300]!r}")
    code, out, _ = run("--json", "settings", "show")
    if code != 0 or json.loads(out).get("PowLev", {}).get("value") != -5 or "UcomPairFreq" in json.loads(out):
        failures.append(f"settings show: {code} {out[:200]!r}")
    # Refused files: the line where reading stopped, nothing sent.
    with open(snap, "rb") as f:
        saved = f.read()
    cases = {
        "garbage.ini": (b"not an init file\n", "line 1"),
        "cut.ini": (saved[:2000], "line "),
        "twice.ini": (saved.decode("latin-1").encode("utf-8"), "line 2"),
    }
    for name, (content, where) in cases.items():
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(content)
        check(["settings", "diff", path], status=2, err=where)
        check(["settings", "apply", path], status=1, err=where, then=(":POW?", "-5.00000000000E+00"))
    check(["settings", "diff", tmp], status=2, err="is a directory, not a settings file")
    # Saved again as UTF-8 by an editor: read as it was.
    utf8 = os.path.join(tmp, "utf8.ini")
    with open(utf8, "wb") as f:
        f.write(saved.decode("gbk").encode("utf-8"))
    check(["settings", "diff", utf8], status=1, out="PowLev               file -12.34 dBm, instrument -5.00 dBm")
    # A setup the instrument refuses part of: its error queue makes the apply fail.
    edited = os.path.join(tmp, "edited.ini")
    with open(edited, "wb") as f:
        f.write(saved.replace("步进扫描点数 101.000000".encode("gbk"), "步进扫描点数 2.000000".encode("gbk"))
                .replace("扫描类型 1".encode("gbk"), "扫描类型 0".encode("gbk")))
    check(["settings", "apply", edited], status=1, err="-222")
    # A diff or a show in one session leaves none of its file's values behind:
    # the flatness pair, which the instrument cannot report, would otherwise be
    # saved by the next snapshot with the file's values.
    pair_line = "校准频率(Hz) 0.000000".encode("gbk")
    if pair_line not in saved:
        failures.append("the snapshot has no flatness pair line at its default")
    paired = os.path.join(tmp, "paired.ini")
    with open(paired, "wb") as f:
        f.write(saved.replace(pair_line, "校准频率(Hz) 1234567.000000".encode("gbk")))
    for command in ("diff", "show"):
        after = os.path.join(tmp, f"after-{command}.ini")
        code, out, err = run("shell", input=f"settings {command} {paired}\nsettings snapshot {after}\n")
        with open(after, "rb") as f:
            kept = f.read()
        if pair_line not in kept:
            failures.append(f"settings {command} then snapshot in one shell saved the file's flatness pair")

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

# A failed open says why, beside the status, for each VXI-11 refusal a
# simulator on loopback gives.
sim = subprocess.Popen([os.environ["ZQ5082_SIM"], "--port", "0", "--vxi11-port", "0", "--portmapper-port", "0"],
                       stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
try:
    ports = {}
    for _ in range(3):
        words = sim.stdout.readline().split()
        ports[words[0]] = words[-1].rsplit(":", 1)[1]
    for resource, said in ((f"TCPIP0::127.0.0.1,{ports['vxi11']}::inst7::INSTR",
                            f"device name refused: 127.0.0.1:{ports['vxi11']} has no device 'inst7'"),
                           (f"TCPIP0::127.0.0.1,{ports['listening']}::inst0::INSTR",
                            f"link refused: 127.0.0.1:{ports['listening']} gave no valid answer to create_link")):
        code, _, err = run("--timeout", "500", "-r", resource, "idn")
        if code != 1 or f"open {resource}: " not in err or f"(cause: {said}" not in err:
            failures.append(f"open {resource}: status {code}, stderr {err!r} lacks {said!r}")
    check(["-r", f"TCPIP0::127.0.0.1,{ports['vxi11']}::inst0::INSTR", "idn"], out='"DRAVEK,ZQ5082K,SIM00001,1.0.0"')
finally:
    sim.terminate()
    sim.wait(timeout=10)
    sim.stdout.close()

# Failures: a clear message and status 1.
check(["-r", "TCPIP0::127.0.0.1::1::SOCKET", "idn"], status=1, err="open TCPIP0::127.0.0.1::1::SOCKET")
check(["set", "AlcBw", "9"], status=1,
      err="-10003 The Boolean|Enum parameter is wrong (ALC bandwidth takes 0 to 3 (0 100Hz, 1 1kHz, 2 10kHz, 3 100kHz))")
code, _, err = run("--json", "set", "OutpStat", "3")
if code != 1 or json.loads(err).get("error", {}).get("accepted") != "RF output on or off takes 0 to 1 (0 OFF, 1 ON)":
    failures.append(f"--json set OutpStat 3: {code} {err!r}")
check(["idn"], status=1, err="-1073807339", env={"ZQ5082_VISA_LIBRARY": STUB})
# Usage errors: status 2.
check(["freq", "2.5XHz"], status=2, err="unknown unit")
check(["set", "NoSuchThing", "1"], status=2, err="no set function")
check(["set", "PowAtt", "1.5"], status=2, err="whole number")
check(["frobnicate"], status=2, err="unknown command")
check(["--bogus", "idn"], status=2, err="unknown option")
check(["-r"], status=2, err="-r needs the instrument's resource name")
check(["help", "bogus"], status=2, err="no command named 'bogus'")
check(["--timeout", "0", "idn"], status=2, err="--timeout needs a time-out in ms")
check(["idn"], status=2, err="ZQ5082_TIMEOUT='soon'", env={"ZQ5082_TIMEOUT": "soon"})

# Global options anywhere on the line.
code, out, _ = run("idn", "--json")
if code != 0 or "ZQ5082K" not in json.loads(out).get("idn", ""):
    failures.append(f"idn --json: {code} {out!r}")
check(["power", "-10", "--timeout", "2000"], out="-10 dBm")

# A query the instrument does not answer ends at --timeout, not at 30 s, and
# the error queue read afterwards says why; the message points at --timeout.
code, _, err = run("--timeout", "200", "scpi", ":BOGus?")
for said in ("VI_ERROR_TMO", "no reply within 200 ms", "--timeout MS waits longer",
             'instrument error: -113,"Undefined header"'):
    if code != 1 or said not in err:
        failures.append(f"scpi :BOGus? timing out: status {code}, stderr lacks {said!r}: {err!r}")
check(["errors"], out="no errors")
code, _, err = run("--json", "--timeout", "200", "scpi", ":BOGus?")
lines = [json.loads(line) for line in err.splitlines()]
if code != 1 or "--timeout" not in lines[0]["error"].get("hint", "") or \
        lines[-1] != {"instrument_errors": ['-113,"Undefined header"']}:
    failures.append(f"--json scpi :BOGus? timing out: {code} {err!r}")
# A query that answers is checked as well: a setting before it may be refused.
check(["scpi", ":FREQ 7GHz;:FREQ?"], status=1, out="+6.00000000000E+09", err="instrument error: -222")
check(["scpi", ":FREQ?"], out="+6.00000000000E+09")
# A line that reads the queue itself gets its entries; the program takes none away.
check(["--no-check", "scpi", ":BOGus"])
check(["scpi", ":SYSTem:ERRor?"], out='-113,"Undefined header"')
check(["scpi", ":syst:err?"], out='0,"No error"')
# A '?' inside a quoted string asks for nothing: no reply is waited for.
check(["--no-check", "--timeout", "20000", "scpi", ':DISPlay:TEXT "why?"'], status=0, out="")
run("errors")

# One version everywhere; the build states it.
code, out, _ = run("--version")
if code != 0 or not out.startswith("zq5082 ") or out.split()[1].count(".") != 2:
    failures.append(f"--version: {code} {out!r}")

# A value the driver clamps is said so, and the JSON carries it.
check(["freq", "7GHz"], out="6 GHz", err="7 GHz is above the limit; 6 GHz was sent")
code, out, _ = run("--json", "power", "30")
if code != 0 or json.loads(out).get("clamped") != "30 dBm is above the limit; 25 dBm was sent":
    failures.append(f"--json power 30: {code} {out!r}")
check(["power", "-10"], out="-10 dBm")

# A LAN search names the resource to use next.
port = os.environ["ZQ5082_RESOURCE"].split("::")[2]
code, out, _ = run("discover", "--lan", "127.0.0.1:" + port)
if code != 0 or f"resource: TCPIP0::127.0.0.1::{port}::SOCKET" not in out:
    failures.append(f"discover --lan: {code} {out!r}")
check(["idn"], status=2, err="no instrument", env={"ZQ5082_RESOURCE": ""})

# Help for each command.
for command in ("idn", "get", "list", "settings", "discover", "scpi", "describe"):
    code, out, _ = run(command, "--help")
    if code != 0 or not out.startswith("zq5082 " + command):
        failures.append(f"{command} --help: {code} {out[:60]!r}")
code, out, _ = run("freq", "--help")
if code != 0 or "freq [VALUE], default 1 GHz" not in out:
    failures.append(f"freq --help: {code} {out[:60]!r}")

# Units by stem: a bare number is the slot's unit, a unit of its kind converts,
# another kind is refused naming the unit expected; get prints the unit.
check(["set", "FreqCw", "2.5GHz"], then=(":FREQ:CW?", "+2.50000000000E+09"))
check(["get", "FreqCw"], out="2.5 GHz")
check(["set", "FreqCw", "10dBm"], status=2, err="'10dBm' is a power level; this setting takes Hz")
check(["set", "PulmWid", "1us"])
check(["get", "PulmWid"], out="1 us")
check(["set", "PulmWid", "500ns"])
check(["get", "PulmWid"], out="500 ns")
# A time takes its unit, as everywhere in the program: a bare number is refused, nothing sent.
check(["set", "PulmWid", "500"], status=2, err="'500' needs a unit (s, ms, us", then=(":PULM:INT:PWID?", "+5.00000000000E+02"))
check(["set", "SwpsDwel", "1", "ms"])
check(["get", "SwpsDwel"], out="1 ms")
check(["set", "PowLev", "-10dBm"], then=(":POW?", "-1.00000000000E+01"))
# The sweep's start and stop power and the list's uniform power are held in dBm, as sent.
check(["set", "SwpsPowoffsStar", "-10dBm"], then=(":POW:STAR?", "-1.00000000000E+01"))
check(["get", "SwplAllPowoffs"], out="0 dBm")
check(["set", "PowLev", "-12.5dBm"], then=(":POW?", "-1.25000000000E+01"))
check(["set", "FreqCw", "7GHz"], err="7 GHz is above the limit; 6 GHz was sent", then=(":FREQ:CW?", "+6.00000000000E+09"))
code, out, _ = run("--json", "get", "FreqCw")
if code != 0 or json.loads(out) != {"FreqCw": 6000000000, "unit": "Hz", "text": "6 GHz"}:
    failures.append(f"--json get FreqCw: {code} {out!r}")

# Names in any case where they name one; a name that names none gets the nearest.
check(["get", "freqcw"], out="6 GHz")
check(["IDN"], err="")
check(["get", "FreqCv"], status=2, err="no query named 'FreqCv' (did you mean 'FreqCw'?)")
check(["set", "powlevv", "1"], status=2, err="did you mean 'PowLev'?")
check(["exec", "Clss"], status=2, err="did you mean 'Cls'?")
check(["frq", "1GHz"], status=2, err="unknown command 'frq' (did you mean 'freq'?)")
check(["stauts"], status=2, err="did you mean 'status'?")
check(["describe", "FreqCv"], status=2, err="did you mean 'FreqCw'?")
check(["help", "setings"], status=2, err="did you mean 'settings'?")
code, out, _ = run("HELP", "GET")
if code != 0 or not out.startswith("zq5082 get NAME"):
    failures.append(f"HELP GET: {code} {out[:60]!r}")

# Every command gives one valid JSON value with --json, writes too; errors are
# JSON on stderr and the exit status is as without --json.
with tempfile.TemporaryDirectory() as tmp:
    commands = [["idn"], ["errors"], ["status"], ["get", "FreqCw"], ["set", "FreqCw", "1GHz"], ["exec", "Cls"],
                ["functions"], ["describe", "FreqCw"], ["list", "show"], ["settings", "create", os.path.join(tmp, "a.ini")],
                ["scpi", ":FREQ 2GHz"], ["scpi", ":FREQ?"], ["help"], ["help", "get"], ["get", "--help"], ["freq"],
                ["freq", "1GHz"], ["sweep", "single"], ["rf", "off"], ["--version"], ["--help"],
                ["discover", "--lan", os.environ["ZQ5082_RESOURCE"].split("::")[1] + ":" +
                 os.environ["ZQ5082_RESOURCE"].split("::")[2]]]
    for args in commands:
        code, out, err = run("--json", *args)
        try:
            value = json.loads(out)
            if code != 0 or value in (None, "", [], {}):
                failures.append(f"--json {' '.join(args)}: status {code}, {out[:80]!r}")
        except ValueError:
            failures.append(f"--json {' '.join(args)}: not JSON: {out[:80]!r} {err[:80]!r}")
code, out, _ = run("--json", "set", "FreqCw", "1GHz")
if json.loads(out) != {"set": "FreqCw", "value": 1000000000, "unit": "Hz"}:
    failures.append(f"--json set: {out!r}")
for args, status, key in ((["set", "NoSuchThing", "1"], 2, "usage"), (["frobnicate"], 2, "usage"),
                          (["-r", "TCPIP0::127.0.0.1::1::SOCKET", "idn"], 1, "code"),
                          (["scpi", ":BOGus"], 1, None), (["--bogus", "idn"], 2, "usage")):
    code, out, err = run("--json", *args)
    try:
        lines = [json.loads(line) for line in err.splitlines()]
    except ValueError:
        lines = []
    if code != status or not lines or (key and key not in lines[0].get("error", {})):
        failures.append(f"--json {' '.join(args)}: status {code}, stderr {err!r}")
code, _, err = run("--json", "scpi", ":BOGus")
if json.loads(err.splitlines()[-1]).get("instrument_errors") != ['-113,"Undefined header"']:
    failures.append(f"--json scpi :BOGus: {err!r}")

# The shell: one session, CLI commands or SCPI, the same parsing; from a pipe
# no prompt, and the status says whether any line failed.
script = "freq 1.25GHz\n*IDN?\nget freqcw\n:FREQ 2GHz\n\n# a comment\nfreq\nset FreqCw 3GHz\n:FREQ?\nquit\nfreq 4GHz\n"
code, out, err = run("shell", input=script)
lines = out.splitlines()
if code != 0 or len(lines) != 5 or lines[0] != "1.25 GHz" or "ZQ5082K" not in lines[1] or lines[2] != "1.25 GHz" \
        or lines[3] != "2 GHz" or lines[4] != "+3.00000000000E+09" or "zq5082>" in out:
    failures.append(f"shell: {code} {out!r} {err!r}")
check(["scpi", ":FREQ?"], out="+3.00000000000E+09")  # quit ended it: the last line never ran
code, out, err = run("shell", input="freq 1GHz\nfrq\n:BOGus\n*IDN?\nscpi \"unclosed\n")
if code != 2 or "did you mean 'freq'" not in err or 'instrument error: -113' not in err \
        or "double quote is not closed" not in err or "ZQ5082K" not in out:
    failures.append(f"shell with failing lines: {code} {out!r} {err!r}")
code, out, err = run("shell", input=":BOGus\n")
if code != 1:
    failures.append(f"shell, an instrument error: {code} {err!r}")
code, out, err = run("--json", "shell", input="freq 1GHz\n*IDN?\n:FREQ 2GHz\n")
try:
    values = [json.loads(line) for line in out.splitlines()]
    if code != 0 or len(values) != 3 or values[2] != {"sent": ":FREQ 2GHz"}:
        failures.append(f"--json shell: {code} {out!r}")
except ValueError:
    failures.append(f"--json shell: not JSON lines: {out!r}")
check(["shell"], status=2, input="-r X idn\n", err="-r is set when the shell starts")
check(["shell"], status=0, input="idn --json\n")
check(["shell"], status=0, input="--version\n", out=run("--version")[1])
# The status of a script is its worst line's; a quit after a failed line does not clear it.
for script, status in (("freq 1GHz\nquit\n", 0), (":BOGus\nidn\nquit\n", 1), ("frq\n:BOGus\nquit\n", 2)):
    check(["shell"], status=status, input=script)

# A reply that does not read is a failure with what came, never a value; replies
# ending in CR LF read as those ending in LF, and a snapshot takes every setting.
run("set", "FreqCw", "1.25G")
run("--no-check", "scpi", ':SIMulator:FAULt "garbage=1"')
check(["get", "FreqCw"], status=1, err="QurFreqCw: -10004")
check(["get", "FreqCw"], out="1.25 GHz")
run("set", "AlcBw", "2")
run("--no-check", "scpi", ':SIMulator:FAULt "crlf"')
check(["get", "AlcBw"], out="2")
check(["get", "FreqCw"], out="1.25 GHz")
with tempfile.TemporaryDirectory() as tmp:
    check(["settings", "snapshot", os.path.join(tmp, "crlf.ini")])
run("scpi", ":SIMulator:FAULt NONE")

# An empty value is refused, nothing sent, as `set PowLev ""` is; no value reads.
run("freq", "1.25GHz")
for args in (["freq", ""], ["power", ""], ["rf", ""], ["--json", "freq", ""], ["sweep", "start", " "],
             ["set", "PowLev", ""]):
    check(args, status=2, out="", then=(":FREQ:CW?", "+1.25000000000E+09"))
check(["freq", ""], status=2, err="freq: the value is empty")

# Names and values by stem, and the names of the other front ends.
check(["set", "AlcBw", "10kHz"])
check(["get", "AlcBw"], out="2")
check(["set", "AlcBw", "100 hz"])
check(["get", "AlcBw"], out="0")
check(["set", "OutpStat", "on"], then=(":OUTP?", "1"))
check(["set", "OutpStat", "OFF"], then=(":OUTP?", "0"))
check(["set", "OutpStat", "maybe"], status=2, err="'maybe' is not a number")
check(["atten", "10dB"], out="10 dB")
check(["atten", "10.5dB"], status=2, err="'10.5dB' is not a whole number")
check(["atten", "0"], out="0 dB")
for name in (["freq"], ["frequency"], ["Frequency"], ["QurFreqCw"]):
    check(["get", *name], out="1.25 GHz")
check(["set", "sweep_start", "1.5GHz"], then=(":FREQ:STAR?", "+1.50000000000E+09"))
check(["get", "sweep", "start"], out="1.5 GHz")
check(["set", "sweep", "stop", "2", "GHz"], then=(":FREQ:STOP?", "+2.00000000000E+09"))
check(["get", "sweep", "strat"], status=2, err="get NAME: one name")

# Suggestions: the subcommand, the nearest names, one value.
check(["sweep", "strat", "1GHz"], status=2, err="unknown setting 'sweep strat' (did you mean 'sweep start'?)")
check(["sweep", "xyz"], status=2, err="sweep takes start|stop|dwell|points")
check(["sweep"], status=2, err="sweep needs a setting: sweep start|")
code, out, _ = run("sweep", "--help")
if code != 0 or "sweep start" not in out:
    failures.append(f"sweep --help: {code} {out[:80]!r}")
check(["frequency", "1GHz"], status=2, err="unknown command 'frequency' (did you mean 'freq'?)")
check(["pwr"], status=2, err="unknown command 'pwr' (did you mean 'power'")
check(["freq", "1GHz", "2GHz"], status=2, err="freq: one value expected, not 2 ('1GHz 2GHz')",
      then=(":FREQ:CW?", "+1.25000000000E+09"))
check(["sweep", "start", "1", "GHz"], out="1 GHz")

# Lists as spreadsheets write them: tabs, ';' with decimal commas, empty columns after.
with tempfile.TemporaryDirectory() as tmp:
    sheet = os.path.join(tmp, "sheet.csv")
    for text, powers in (("frequency\tpower\tdwell\n1GHz\t-10,5\t1ms\n2GHz\t-5\t2ms\n", [-10.5, -5]),
                         ("frequency (GHz);power (dBm);dwell (ms);;\n1,5;-10,25;1;;\n2;-5;2,5;;\n", [-10.25, -5]),
                         ("1GHz,-1,1ms,,,\n2GHz,-2,1ms,,\n", [-1, -2])):
        with open(sheet, "w") as f:
            f.write(text)
        check(["list", "load", sheet], out="2 points loaded", then=(":LIST:POW?", ",".join(
            ("%g" % p) for p in powers)))
    with open(sheet, "w") as f:
        f.write("1GHz;-10;1ms\n2GHz;-5\n")
    check(["list", "load", sheet], status=2,
          err="sheet.csv:2: expected frequency,power,dwell (3 fields), found 2 (separated by ';')")
    # A point the instrument refuses is named, with what was sent and what it holds.
    with open(sheet, "w") as f:
        f.write("1GHz,-10,1ms\n9GHz,40,1ms\n3GHz,0,1ms\n")
    check(["list", "load", sheet], status=1, out="", err="point 2: frequency 9 GHz was sent, the instrument holds 6 GHz")
    code, _, err = run("--json", "list", "load", sheet)
    said = json.loads(err.splitlines()[-1]) if err else {}
    if code != 1 or said.get("refused") != ["point 2: frequency 9 GHz was sent, the instrument holds 6 GHz"]:
        failures.append(f"--json list load, a point refused: {code} {err!r}")

# The command line's own English; the driver's pop-up text only with -v.
code, _, err = run("-r", "TCPIP0::127.0.0.1::1::SOCKET", "idn")
if code != 1 or "失败" in err or "pop-up" in err or "connection refused" not in err:
    failures.append(f"a failed open without -v: {code} {err!r}")
code, _, err = run("-v", "-r", "TCPIP0::127.0.0.1::1::SOCKET", "idn")
if code != 1 or "zq5082: the driver's pop-up: 失败: 打开仪器时失败!" not in err:
    failures.append(f"a failed open with -v: {code} {err!r}")
for verbose in ([], ["-v"]):
    code, _, err = run("--json", *verbose, "-r", "TCPIP0::127.0.0.1::1::SOCKET", "idn")
    if code != 1 or ("popup" in json.loads(err)["error"]) != bool(verbose):
        failures.append(f"--json {verbose} a failed open: {code} {err!r}")

# An instrument whose error queue answers no code,"text": said once, and the command fails.
import socket
import threading

fake = socket.socket()
fake.bind(("127.0.0.1", 0))
fake.listen(4)
heard = []


def answer_ones(conn):
    with conn:
        pending = b""
        while True:
            data = conn.recv(4096)
            if not data:
                return
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                heard.append(line)
                if line.strip().rstrip(b";").endswith(b"?"):
                    conn.sendall(b"1\n")


def serve_fake():
    while True:
        try:
            conn, _ = fake.accept()
        except OSError:
            return
        threading.Thread(target=answer_ones, args=(conn,), daemon=True).start()


threading.Thread(target=serve_fake, daemon=True).start()
ones = f"TCPIP0::127.0.0.1::{fake.getsockname()[1]}::SOCKET"
for args in (["rf", "on"], ["set", "FreqCw", "2GHz"], ["scpi", ":FREQ 2GHz"], ["errors"]):
    heard.clear()
    code, _, err = run("--timeout", "2000", "-r", ones, *args)
    asked = sum(1 for line in heard if b"ERR" in line.upper())
    if code != 1 or err.count("error queue does not read") != 1 or "answered" not in err or '"1"' not in err.replace("'", '"') \
            or "already in the instrument's error queue" in err or asked > 3:
        failures.append(f"an error queue answering 1, {' '.join(args)}: status {code}, asked {asked}, stderr {err!r}")
check(["--no-check", "--timeout", "2000", "-r", ones, "rf", "on"], out="on")
fake.close()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all zq5082 cases passed")
