#!/usr/bin/env python3
"""The LAN search end to end, in network namespaces of the test's own.

Four simulators, each in its own namespace with its own address on one
bridge: a ZQ5082 found by broadcast only (VXI-11 and its portmapper, no
mDNS), one by mDNS only (raw socket, mDNS), one by both, and an instrument of
another maker (both ways). The search runs in a fifth namespace: nothing is
found while nothing answers; then all four, each once, with their resources,
identities and how they were found, from the command line, the C export (also
into a buffer too small), Python and the built-in VISA's find; then again
with a hostile responder on the bridge, whose answers must leave a bounded
list with the four still in it.

Exit status 0 passed, 1 failed, 77 skipped (network namespaces cannot be made).
"""
import argparse
import ctypes
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import lan_net  # noqa: E402

WAIT_MS = 1000
GENERATOR = '"DRAVEK,ZQ5082K,{serial},1.0.0"'
OTHER_IDN = "ACME,WIDGET9,1234,2.0"
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)
    return condition


def expected(net):
    addr = {name: net.nodes[name][1] for name in "abcd"}
    return {
        addr["a"]: {"resources": [f"TCPIP0::{addr['a']}::inst0::INSTR"], "found_by": "broadcast",
                    "identity": GENERATOR.format(serial="BCAST1"), "host": "", "generator": True},
        addr["b"]: {"resources": [f"TCPIP0::{addr['b']}::5025::SOCKET"], "found_by": "mdns",
                    "identity": GENERATOR.format(serial="MDNS1"), "host": "zq5082-mdns.local", "generator": True},
        addr["c"]: {"resources": [f"TCPIP0::{addr['c']}::inst0::INSTR", f"TCPIP0::{addr['c']}::5025::SOCKET"],
                    "found_by": "broadcast+mdns", "identity": GENERATOR.format(serial="BOTH1"),
                    "host": "zq5082-both.local", "generator": True},
        addr["d"]: {"resources": [f"TCPIP0::{addr['d']}::inst0::INSTR", f"TCPIP0::{addr['d']}::5025::SOCKET"],
                    "found_by": "broadcast+mdns", "identity": OTHER_IDN, "host": "widget.local",
                    "generator": False},
    }


def address_of(resource):
    return resource.split("::")[1]


def cli_search(net, args):
    r = net.run("q", [args.cli, "--json", "discover", "--lan", "--wait", str(WAIT_MS)], timeout=30)
    if not check(r.returncode == 0, f"zq5082 discover --lan: status {r.returncode}: {r.stderr}"):
        return []
    return json.loads(r.stdout)["instruments"]


def check_cli_list(found, want, label):
    addresses = [address_of(i["resource"]) for i in found if i["resource"]]
    check(sorted(addresses) == sorted(want), f"{label}: found {addresses}, expected {sorted(want)}")
    check(len(addresses) == len(set(addresses)), f"{label}: an instrument listed twice: {addresses}")
    for i in found:
        w = want.get(address_of(i["resource"]))
        if not w:
            continue
        got = {k: i[k] for k in ("resources", "found_by", "identity", "host", "generator")}
        check(got == w, f"{label}: {i['resource']}: {got} != {w}")
        check(i["resource"] == w["resources"][0], f"{label}: {i['resource']} is not the preferred resource")
    # Generators first, the other instrument last.
    flags = [i["generator"] for i in found]
    check(flags == sorted(flags, reverse=True), f"{label}: generators not listed first: {flags}")


C_EXPORT = r"""
import ctypes, json, sys
lib = ctypes.CDLL(sys.argv[1])
f = lib.ZQ5082_DiscoverLan
f.argtypes = [ctypes.c_long, ctypes.c_char_p, ctypes.c_long, ctypes.POINTER(ctypes.c_long)]
out = {}
for size in (8192, 100):
    buf = ctypes.create_string_buffer(b"\xAA" * (size + 16), size + 16)
    count = ctypes.c_long(-1)
    result = f(%d, buf, size, ctypes.byref(count))
    raw = buf.raw
    text = raw[:raw.index(b"\0")].decode("ascii", "replace")
    out[str(size)] = {"result": result, "count": count.value, "text": text,
                      "untouched": raw[size:] == b"\xAA" * 16}
print(json.dumps(out))
""" % WAIT_MS

PYTHON_PACKAGE = r"""
import json, sys
sys.path.insert(0, sys.argv[1])
import zq5082
found = zq5082.discover(wait=%f)
out = {"found": [[i.resource, i.identity, i.found_by] for i in found]}
with zq5082.Generator(found[0]) as gen:
    out["opened"] = gen.call("ZQ5082_QurIdn")
print(json.dumps(out))
""" % (WAIT_MS / 1000)


def check_c_export(net, args, want):
    if not args.python_package:
        # ctypes cannot load a library built with sanitizers; the command line calls the export there.
        print("C export through ctypes: not checked (a library built with sanitizers)")
        return
    r = net.run("q", [sys.executable, "-c", C_EXPORT, args.library], timeout=30)
    if not check(r.returncode == 0, f"C export: {r.stderr}"):
        return
    out = json.loads(r.stdout)
    whole = out["8192"]
    check(whole["result"] == 0 and whole["count"] == 4, f"C export: result {whole['result']}, count {whole['count']}")
    lines = whole["text"].splitlines()
    check(len(lines) == 4, f"C export: {len(lines)} lines")
    for line in lines:
        fields = line.split("\t")
        if not check(len(fields) == 5, f"C export: line {line!r} has {len(fields)} fields"):
            continue
        w = want.get(address_of(fields[0]), {})
        check([fields[1], fields[2], fields[3], fields[4].split(" ")] ==
              [w.get("identity"), w.get("found_by"), w.get("host"), w.get("resources")],
              f"C export: line {line!r} against {w}")
    small = out["100"]
    check(small["result"] == -10002 and small["count"] == 4,
          f"C export, 100 bytes: result {small['result']}, count {small['count']}")
    check(len(small["text"]) <= 99 and (small["text"] == "" or small["text"].endswith("\n")),
          f"C export, 100 bytes: not whole lines: {small['text']!r}")
    check(small["text"] == "".join(l + "\n" for l in lines[: small["text"].count("\n")]),
          "C export, 100 bytes: the lines written are not the list's first")
    check(small["untouched"] and whole["untouched"], "C export: bytes written past the buffer")


def check_python(net, args, want):
    if not args.python_package:
        print("python package: not checked (a library built with sanitizers)")
        return
    env = dict(os.environ, ZQ5082_LIBRARY=args.library)
    r = net.run("q", [sys.executable, "-c", PYTHON_PACKAGE, args.python_package], timeout=60, env=env)
    if not check(r.returncode == 0, f"python discover: {r.stderr}"):
        return
    out = json.loads(r.stdout)
    got = {address_of(res): [idn, how] for res, idn, how in out["found"]}
    check(got == {a: [w["identity"], w["found_by"]] for a, w in want.items()}, f"python discover: {got}")
    check(out["found"][0][1].startswith('"DRAVEK,ZQ5082K,'), "python discover: a generator is not first")
    check(out["opened"].startswith('"DRAVEK,ZQ5082K,'), f"Generator(discover()[0]): {out['opened']!r}")


def check_find(net, args, want):
    r = net.run("q", [args.find, "TCPIP?*INSTR", "TCPIP?*SOCKET", "?*VXI[0-9]*::?*INSTR"], timeout=30,
                env=dict(os.environ, ZQ5082_LAN_WAIT_MS=str(WAIT_MS)))
    if not check(r.returncode == 0, f"find: {r.stderr}"):
        return
    sections, current = {}, None
    for line in r.stdout.splitlines():
        if line.endswith(tuple(f": {n}" for n in range(100))) and "::" not in line.split(": ")[-1]:
            current = line.rsplit(": ", 1)[0]
            sections[current] = []
        elif current:
            sections[current].append(line)
    every = [res for w in want.values() for res in w["resources"]]
    check(sorted(sections.get("TCPIP?*INSTR", [])) == sorted(r for r in every if r.endswith("INSTR")),
          f"find TCPIP?*INSTR: {sections.get('TCPIP?*INSTR')}")
    check(sorted(sections.get("TCPIP?*SOCKET", [])) == sorted(r for r in every if r.endswith("SOCKET")),
          f"find TCPIP?*SOCKET: {sections.get('TCPIP?*SOCKET')}")
    check(sections.get("?*VXI[0-9]*::?*INSTR") == [], "a VXI find searched the LAN")


def check_each_way(net, args, want):
    """mDNS over IPv6 alone, over IPv4 alone, and the broadcast alone, each find their instruments."""
    by_mdns = sorted(a for a, w in want.items() if "mdns" in w["found_by"])
    by_broadcast = sorted(a for a, w in want.items() if "broadcast" in w["found_by"])
    for flags, expect, label in ((["--no-broadcast", "--no-mdns-ipv4"], by_mdns, "mDNS over IPv6 alone"),
                                 (["--no-broadcast", "--no-mdns-ipv6"], by_mdns, "mDNS over IPv4 alone"),
                                 (["--no-mdns-ipv4", "--no-mdns-ipv6"], by_broadcast, "the broadcast alone")):
        r = net.run("q", [args.search, str(WAIT_MS)] + flags, timeout=30)
        lines = [l.split("\t") for l in r.stdout.splitlines()]
        got = sorted(address_of(f[0]) for f in lines)
        check(r.returncode == 0 and got == expect, f"{label}: found {got}, expected {expect}")
        check(all(f[1] == want[address_of(f[0])]["identity"] for f in lines if address_of(f[0]) in want),
              f"{label}: identities {[f[1] for f in lines]}")


def main():
    parser = argparse.ArgumentParser()
    for name in ("--sim", "--cli", "--find", "--search", "--library", "--python-package"):
        parser.add_argument(name, default="")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("skipped: network namespaces need root (ip netns)")
        return 77
    try:
        net = lan_net.LanNet("d").__enter__()
    except lan_net.Unavailable as e:
        print(f"skipped: {e}")
        return 77
    try:
        for i, name in enumerate("abcd"):
            net.add_node(name, 11 + i)
        net.add_node("q", 20)
        net.add_node("h", 30)
        lan_net.wait_for_ipv6(net, list("abcdqh"))

        check(cli_search(net, args) == [], "instruments found where none answers")

        lan_net.start_simulator(net, "a", args.sim, vxi11=True, serial="BCAST1")
        lan_net.start_simulator(net, "b", args.sim, mdns="ZQ5082 mdns", serial="MDNS1")
        lan_net.start_simulator(net, "c", args.sim, vxi11=True, mdns="ZQ5082 both", serial="BOTH1")
        lan_net.start_simulator(net, "d", args.sim, vxi11=True, mdns="Widget", idn=OTHER_IDN)
        want = expected(net)

        check_cli_list(cli_search(net, args), want, "command line")
        check_c_export(net, args, want)
        check_python(net, args, want)
        check_find(net, args, want)
        check_each_way(net, args, want)
        # The panel with no instrument offers the generators found, by number.
        r = net.run("q", [args.cli, "panel", "--port", "0"], input="9\n", timeout=30)
        offered = [line.split()[1] for line in r.stderr.splitlines() if line.strip()[:2] in ("1)", "2)", "3)", "4)")]
        check(r.returncode == 2 and "no such generator: 9" in r.stderr, f"panel, choice 9: {r.returncode} {r.stderr}")
        check(sorted(offered) == sorted(w["resources"][0] for w in want.values() if w["generator"]),
              f"panel offered {offered}")

        net.start("h", [sys.executable, os.path.join(HERE, "hostile_responder.py"), "300",
                        net.nodes["h"][1]])
        found = cli_search(net, args)
        print(f"beside a hostile responder: {len(found)} instruments listed")
        check(len(found) <= 64, f"hostile responder: {len(found)} instruments listed")
        real = [i for i in found if address_of(i["resource"]) in want]
        check_cli_list(real, want, "beside a hostile responder")
        check(all(address_of(i["resource"]).startswith("10.99.") for i in found if i not in real),
              "hostile responder: an instrument not named by it or the simulators")
    finally:
        net.__exit__(None, None, None)
    if FAILURES:
        print(f"{len(FAILURES)} checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
