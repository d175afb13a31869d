#!/usr/bin/env python3
"""Time to list four instruments on a LAN: `zq5082 discover --lan` against
`lxi discover` (lxi-tools), both with a 1 s window, on the same private
network namespaces (tests/lan/lan_net.py): four simulators, one announcing
itself by VXI-11 broadcast only, one by mDNS only, one by both, one of
another maker. Prints each tool's median wall time over RUNS searches, how
many instruments each listed, and the ratio.

`lxi discover` searches by broadcast (its mDNS search, -m, needs an
avahi-daemon, which a namespace does not have), so it cannot see the
mDNS-only instrument: its count says so.

    sudo bench/lan_discovery.py --sim build/sim/zq5082-sim --cli build/cli/zq5082 [--runs 5]
"""
import argparse
import json
import os
import re
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lan"))
import lan_net  # noqa: E402


def timed(net, argv, env=None):
    start = time.monotonic()
    r = net.run("q", argv, timeout=60, env=env)
    return time.monotonic() - start, r


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--sim", default="build/sim/zq5082-sim")
    p.add_argument("--cli", default="build/cli/zq5082")
    p.add_argument("--runs", type=int, default=5)
    args = p.parse_args()
    lxi = shutil.which("lxi")
    if not lxi:
        print("lxi (Debian package lxi-tools) is not installed")
        return 77
    try:
        net = lan_net.LanNet("b").__enter__()
    except lan_net.Unavailable as e:
        print(e)
        return 77
    try:
        for i, name in enumerate("abcd"):
            net.add_node(name, 11 + i)
        net.add_node("q", 20)
        lan_net.wait_for_ipv6(net, list("abcdq"))
        lan_net.start_simulator(net, "a", args.sim, vxi11=True)
        lan_net.start_simulator(net, "b", args.sim, mdns="ZQ5082 mdns")
        lan_net.start_simulator(net, "c", args.sim, vxi11=True, mdns="ZQ5082 both")
        lan_net.start_simulator(net, "d", args.sim, vxi11=True, mdns="Widget", idn="ACME,WIDGET9,1234,2.0")
        env = dict(os.environ, ZQ5082_VISA_LIBRARY="builtin", ZQ5082_POPUP="off")
        ours, theirs, ours_found, theirs_found = [], [], set(), set()
        for _ in range(args.runs):
            t, r = timed(net, [args.cli, "--json", "discover", "--lan", "--wait", "1000"], env)
            ours.append(t)
            ours_found.add(len(json.loads(r.stdout)["instruments"]))
            t, r = timed(net, [lxi, "discover", "-t", "1"])
            theirs.append(t)
            theirs_found.add(len(re.findall(r"Found .* on address", r.stdout)))
    finally:
        net.__exit__(None, None, None)
    a, b = statistics.median(ours), statistics.median(theirs)
    print(f"zq5082 discover --lan --wait 1000: {a * 1000:.0f} ms median of {args.runs}, "
          f"listed {sorted(ours_found)} instruments")
    print(f"lxi discover -t 1:                  {b * 1000:.0f} ms median of {args.runs}, "
          f"listed {sorted(theirs_found)} instruments (broadcast only)")
    print(f"ratio zq5082 / lxi: {a / b:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
