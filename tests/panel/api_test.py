#!/usr/bin/env python3
"""zq5082 panel's JSON API against the simulator, run under `zq5082-sim --run`:
each family read and written (and the simulator holds the value), clamping,
refusals with their reasons, the list, settings files, the live error queue,
the token, Host and Origin checks, requests no browser sends, --listen's
warning and what --open gives the browser.

Usage: api_test.py ZQ5082
"""
import ast
import gzip
import os
import socket
import subprocess
import sys
import tempfile

from panel_util import Panel, sim_query, sim_send

ZQ = sys.argv[1]
failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: {got!r}, not {want!r}")


panel = Panel(ZQ)
try:
    status, model = panel.get("model")
    expect("GET model", status, 200)
    ids = [f["id"] for f in model["families"]]
    expect("families", ids, ["frequency", "power", "sweep", "list", "am", "fmpm", "pulse", "flatness", "system", "status"])
    items = {i["name"]: i for f in model["families"] for i in f["items"]}
    expect("FreqCw unit and range", (items["FreqCw"]["unit"], items["FreqCw"]["range"]), ("Hz", "9 kHz to 6 GHz"))
    expect("PowLev unit", items["PowLev"]["unit"], "dBm")
    expect("OutpStat control", items["OutpStat"]["control"], "switch")

    # Every family reads whole.
    for family in ids:
        status, got = panel.get(f"values?family={family}")
        expect(f"values {family}", (status, got.get("failures")), (200, {}))
        if not got.get("values"):
            failures.append(f"values {family}: nothing read")

    # Each family written through the API: the reply shows the value read back,
    # and the simulator holds it.
    writes = [  # name, value as given, text shown, simulator query, its answer
        ("FreqCw", "2.5 GHz", "2.5 GHz", ":FREQ:CW?", "+2.50000000000E+09"),
        ("PowLev", "-10.5 dBm", "-10.5 dBm", ":POW?", "-1.05000000000E+01"),
        ("OutpStat", True, "on", ":OUTP?", "1"),
        ("SwpsFreqStar", "1GHz", "1 GHz", ":FREQ:STAR?", "+1.00000000000E+09"),
        ("SwpsDots", 101, "101", ":SWE:POIN?", "101"),
        ("SwplAllDwel", "2 ms", "2 ms", ":LIST:UNIF:DWEL?", "+2.00000000000E+06"),
        ("AmDepth", "40 %", "40 %", ":AM:DEPT?", "+4.00000000000E+01"),
        ("AmStat", "on", "on", ":AM:STAT?", "1"),
        ("FmDev", "100 kHz", "100 kHz", ":FM:DEV?", "+1.00000000000E+05"),
        ("PmOffs", "2 rad", "2 rad", ":PM:DEV?", "+2.00000000000E+00"),
        ("PulmWid", "1.5 us", "1.5 us", ":PULM:INT:PWID?", "+1.50000000000E+03"),
        ("UcomStat", "ON", "on", ":CORR:STAT?", "1"),
        ("SystLang", "EN", "EN", ":SYST:PANE:LANG?", "EN"),
        ("StatQuesEnab", 5, "5", ":STAT:QUES:ENAB?", "5"),
    ]
    for name, value, text, query, answer in writes:
        status, got = panel.post("set", {"name": name, "value": value})
        expect(f"set {name} {value!r}", (status, got.get("text"), got.get("clamped")), (200, text, False))
        status, got = panel.get(f"values?name={name}")
        expect(f"read back {name}", got.get("values", {}).get(name, {}).get("text"), text)
        expect(f"the simulator's {query} after {name}", sim_query(query), answer)
    # Set and read back through the page's units alone.
    status, got = panel.post("set", {"name": "FreqCw", "value": 3e9})
    expect("set FreqCw as a number", (status, got.get("text")), (200, "3 GHz"))

    # A value beyond the limits is clamped by the driver, and the reply says so.
    status, got = panel.post("set", {"name": "FreqCw", "value": "7 GHz"})
    expect("clamped", (status, got.get("clamped"), got.get("text")), (200, True, "6 GHz"))
    expect("clamp note", got.get("note"), "7 GHz is above the limit; 6 GHz was sent")
    expect("the simulator after the clamp", sim_query(":FREQ:CW?"), "+6.00000000000E+09")

    # Refusals: a 4xx with the reason, and nothing sent.
    refusals = [  # path, body, status, a piece of the reason
        ("set", {"name": "Nope", "value": 1}, 404, "no setting named 'Nope'"),
        ("set", {"name": "FreqCw", "value": "2.5 parsecs"}, 422, "unknown unit 'parsecs'"),
        ("set", {"name": "SwpsDwel", "value": "2000"}, 422, "needs a unit"),
        ("set", {"name": "SystLang", "value": 7}, 422, "is not one of CH, EN"),
        ("set", {"name": "SystLang", "value": "FR"}, 422, "is not one of CH, EN"),
        ("set", {"name": "SwpsDots", "value": 1.5}, 422, "SwpsDots: '1.5' is not a whole number"),
        ("set", {"name": "FreqCw", "value": [1, 2]}, 422, "as a number or as text"),
        ("set", {"name": "FreqCw"}, 400, "set takes"),
        ("set", [1, 2], 400, "must be a JSON object"),
        ("set", "{not json", 400, "not JSON"),
        ("set", '{"name": "FreqCw", "value": 1e400}', 400, "not JSON"),
        # An address with a second command in it never reaches the instrument.
        ("set", {"name": "SystLanIp", "value": "10.0.0.1;*RST"}, 422, "-10003"),
        ("set", {"name": "SystLanIp", "value": "10.0.0.1\u0000;*RST"}, 422, "control character"),
        ("set", {"name": "SystVers", "value": "2"}, 422, "cannot be set"),
        ("exec", {"name": "FreqCw"}, 422, "is not an action"),
        ("exec", {"name": "Nope"}, 404, "no action named"),
        ("list", {"frequency": ["1 GHz"], "power": [0], "dwell": ["1 ms"]}, 422, "2 to 1601 points"),
        ("list", {"frequency": ["1 GHz", "2 GHz"], "power": [0, "loud"], "dwell": ["1 ms", "1 ms"]}, 422, "power point 2"),
        ("list", {"frequency": [1e9, 2e9]}, 400, "power is missing"),
        ("nope", {}, 404, "no POST /api/nope"),
        # A JSON request is small; a large one is refused before the driver is taken.
        ("set", '{"name": "FreqCw", "value": "1 GHz", "pad": "%s"}' % ("x" * (1 << 20)), 413, "may have 1024 KiB"),
    ]
    for path, body, want, piece in refusals:
        status, got = panel.post(path, body)
        reason = got.get("error", "") if isinstance(got, dict) else ""
        if status != want or piece not in reason:
            failures.append(f"POST {path} {repr(body)[:120]}: {status} {reason!r}, not {want} with {piece!r}")
    expect("the simulator after the refusals", sim_query(":FREQ:CW?"), "+6.00000000000E+09")
    status, got = panel.get("values?family=nope")
    expect("values of no family", status, 404)

    # An action, and the live error queue: what the instrument queued shows up once.
    status, got = panel.post("exec", {"name": "Cls"})
    expect("exec Cls", (status, got.get("done")), (200, True))
    sim_send(":BOGus")
    status, got = panel.get("status")
    expect("status", status, 200)
    texts = [e["text"] for e in got.get("errors", [])]
    expect("the error queue shown", texts, ['-113,"Undefined header"'])
    expect("rf shown", got.get("rf"), True)
    status, got = panel.get("status")
    expect("the error kept until cleared", [e["text"] for e in got.get("errors", [])], ['-113,"Undefined header"'])
    panel.post("status/clear", {})
    status, got = panel.get("status")
    expect("the error queue cleared", got.get("errors"), [])

    # The list sweep: sent with units, shown back in the slots' units.
    status, got = panel.post("list", {"frequency": ["1 GHz", "2 GHz", 3e9], "power": [-10, "-5 dBm", 0],
                                      "dwell": ["1 ms", "2 us", 3000]})
    expect("list load", (status, got.get("points")), (200, 3))
    status, got = panel.get("list")
    expect("list show", (got.get("frequency"), got.get("power"), got.get("dwell")),
           ([1e9, 2e9, 3e9], [-10, -5, 0], [1e6, 2000, 3000]))
    expect("the simulator's list", sim_query(":LIST:FREQ:POIN?"), "3")

    # Settings files: snapshot, diff against the same and a changed instrument, apply.
    status, snap = panel.get("settings/snapshot")
    expect("snapshot", (status, isinstance(snap, bytes) and len(snap) > 1000), (200, True))
    status, got = panel.post("settings/diff", snap, headers={"Content-Type": "application/octet-stream"})
    expect("diff equal", (status, got.get("equal")), (200, True))
    panel.post("set", {"name": "FreqCw", "value": "1 GHz"})
    status, got = panel.post("settings/diff", snap, headers={"Content-Type": "application/octet-stream"})
    expect("diff after a change", (status, [d["name"] for d in got.get("differences", [])]), (200, ["FreqCw"]))
    # A diff leaves none of its file's values in the driver: the flatness pair,
    # which the instrument cannot report, is saved by the next snapshot as before.
    pair_line = "校准频率(Hz) 0.000000".encode("gbk")
    paired = snap.replace(pair_line, "校准频率(Hz) 1234567.000000".encode("gbk"))
    expect("the snapshot holds the flatness pair", pair_line in snap and paired != snap, True)
    panel.post("settings/diff", paired, headers={"Content-Type": "application/octet-stream"})
    status, again = panel.get("settings/snapshot")
    expect("a snapshot after a diff", (status, pair_line in again), (200, True))
    status, got = panel.post("settings/apply", snap, headers={"Content-Type": "application/octet-stream"})
    expect("apply", (status, got.get("applied")), (200, True))
    expect("the simulator after apply", sim_query(":FREQ:CW?"), "+6.00000000000E+09")
    status, got = panel.post("settings/apply", b"not a settings file\n", headers={"Content-Type": "text/plain"})
    expect("apply a wrong file", (status, "nothing sent" in got.get("error", "")), (422, True))
    status, got = panel.post("settings/diff", b"")
    expect("diff of nothing", status, 400)

    # The token, the Host and the Origin.
    checks = [  # what, request keywords, status
        ("no token", dict(token=False), 401),
        ("a wrong token", dict(headers={"X-Panel-Token": "0" * len(panel.token)}), 401),
        ("another host (DNS rebinding)", dict(host=f"attacker.example:{panel.port}"), 403),
        ("no host", dict(host="bad host"), 403),
        ("another origin", dict(headers={"Origin": "http://attacker.example"}), 403),
        ("an origin on another port", dict(headers={"Origin": f"http://127.0.0.1:{panel.port + 1}"}), 403),
        ("its own origin", dict(headers={"Origin": f"http://127.0.0.1:{panel.port}"}), 200),
        ("localhost through a tunnel", dict(host="localhost:8080", headers={"Origin": "http://localhost:8080"}), 200),
    ]
    for what, kw, want in checks:
        status, _ = panel.request("GET", "/api/status", **kw)
        expect(what, status, want)
    # Requests no browser sends: each refused with its reason, and nothing set.
    own = f"127.0.0.1:{panel.port}"
    odd = [  # what, headers (a list: a name may come twice), body, status, a piece of the reason
        ("a second Host", [("Host", own), ("Host", "attacker.example")], None, 400, "more than one Host"),
        ("a second Origin", [("Host", own), ("Origin", f"http://{own}"), ("Origin", "http://attacker.example")],
         None, 400, "more than one Origin"),
        ("a second token", [("Host", own), ("X-Panel-Token", "0"), ("X-Panel-Token", panel.token)], None, 400,
         "more than one X-Panel-Token"),
        # 32 kB that inflate to 32 MiB, past the size limit: refused before it is read.
        ("a compressed body", [("Host", own), ("X-Panel-Token", panel.token), ("Content-Encoding", "gzip"),
                               ("Content-Type", "application/json")],
         gzip.compress(b'{"name": "FreqCw", "value": "1 GHz", "pad": "' + b" " * (32 << 20) + b'"}'), 415,
         "send it uncompressed"),
        ("JSON sent as a form", [("Host", own), ("X-Panel-Token", panel.token),
                                 ("Content-Type", "application/x-www-form-urlencoded")],
         '{"name": "FreqCw", "value": "1 GHz", "pad": "%s"}' % ("x" * 10000), 413, "not as a form"),
    ]
    for what, headers, body, want, piece in odd:
        status, got = panel.request("POST", "/api/set", body=body if body is not None else {"name": "FreqCw",
                                                                                           "value": "1 GHz"},
                                    headers=headers, token=False, host=False)
        reason = got.get("error", "") if isinstance(got, dict) else ""
        if status != want or piece not in reason:
            failures.append(f"{what}: {status} {reason!r}, not {want} with {piece!r}")
    expect("the simulator after the odd requests", sim_query(":FREQ:CW?"), "+6.00000000000E+09")
    status, _ = panel.request("POST", "/api/set", body={"name": "FreqCw", "value": "1 GHz"},
                              headers={"Origin": "http://attacker.example"})
    expect("a cross-site set", status, 403)
    expect("the simulator after the cross-site set", sim_query(":FREQ:CW?"), "+6.00000000000E+09")
    status, page = panel.request("GET", f"/?token={panel.token}", token=False)
    expect("the page with the token in its address", (status, b"panel.js?token=" + panel.token.encode() in page),
           (200, True))
    status, _ = panel.request("GET", "/panel.js", token=False)
    expect("the script without the token", status, 401)
    status, _ = panel.request("GET", "/../etc/passwd")
    expect("a path outside the page", status, 404)
finally:
    code = panel.stop()
expect("exit status after SIGTERM", code, 0)

# Usage errors, and the warning for another address.
p = subprocess.run([ZQ, "panel", "--port", "x"], capture_output=True, text=True, timeout=30)
expect("panel --port x", (p.returncode, "--port needs a port" in p.stderr), (2, True))
p = subprocess.run([ZQ, "panel", "--bogus"], capture_output=True, text=True, timeout=30)
expect("panel --bogus", p.returncode, 2)
wide = Panel(ZQ, "--listen", "0.0.0.0")
status, _ = wide.get("status")
expect("listening on every address", status, 200)
wide.stop()
expect("the warning for another address", "WARNING: the panel listens on 0.0.0.0" in wide.err, True)

# --open: the browser is given a file only this user may read that leads to the
# page, never the token on its command line (which every user of the host sees).
# The stand-in browser reports what it was given over a socket.
with tempfile.TemporaryDirectory() as scratch, socket.socket() as listener:
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(30)
    browser = os.path.join(scratch, "browser")
    with open(browser, "w") as f:
        f.write(f"""#!{sys.executable}
import os, socket, sys
path = sys.argv[1][len("file://"):] if sys.argv[1].startswith("file://") else ""
mode = oct(os.stat(path).st_mode & 0o777) if path else ""
page = open(path).read() if path else ""
with socket.create_connection(("127.0.0.1", {listener.getsockname()[1]})) as s:
    s.sendall(repr((sys.argv[1:], path, mode, page)).encode())
""")
    os.chmod(browser, 0o700)
    opened = Panel(ZQ, "--open", env=dict(os.environ, BROWSER=browser, XDG_RUNTIME_DIR=scratch))
    conn, _ = listener.accept()
    with conn:
        argv, path, mode, page = ast.literal_eval(conn.makefile("rb").read().decode())
    expect("the browser's command line without the token", [opened.token in a for a in argv], [False])
    expect("the file it is given", (os.path.dirname(path), mode, f'url={opened.url}"' in page),
           (scratch, "0o600", True))
    expect("--open exit status", opened.stop(), 0)
    expect("the file removed when the panel stops", os.path.exists(path), False)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("panel API: all checks passed")
