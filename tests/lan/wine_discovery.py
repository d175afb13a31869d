#!/usr/bin/env python3
"""The Windows build's LAN search under Wine against native simulators, in
network namespaces of its own (tests/lan/lan_net.py): a ZQ5082 found by
broadcast only, one by mDNS only, one by both and another maker's
instrument; `zq5082.exe --json discover --lan` in a fifth namespace must list
the four with their identities and how they were found.

    wine_discovery.py WINE ZQ5082_EXE SIM

WINEPREFIX and the other Wine settings come from the environment. Exit
status 0 passed, 1 failed, 77 skipped (network namespaces cannot be made).
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lan_net  # noqa: E402


def main():
    wine, exe, sim = sys.argv[1:4]
    if os.geteuid() != 0:
        print("skipped: network namespaces need root (ip netns)")
        return 77
    try:
        net = lan_net.LanNet("w").__enter__()
    except lan_net.Unavailable as e:
        print(f"skipped: {e}")
        return 77
    try:
        for i, name in enumerate("abcdq"):
            net.add_node(name, 11 + i)
        lan_net.wait_for_ipv6(net, list("abcdq"))
        lan_net.start_simulator(net, "a", sim, vxi11=True, serial="BCAST1")
        lan_net.start_simulator(net, "b", sim, mdns="ZQ5082 mdns", serial="MDNS1")
        lan_net.start_simulator(net, "c", sim, vxi11=True, mdns="ZQ5082 both", serial="BOTH1")
        lan_net.start_simulator(net, "d", sim, vxi11=True, mdns="Widget", idn="ACME,WIDGET9,1234,2.0")
        env = dict(os.environ, ZQ5082_VISA_LIBRARY="builtin", ZQ5082_POPUP="off")
        r = net.run("q", [wine, exe, "--json", "discover", "--lan", "--wait", "1000"], env=env, timeout=300)
    finally:
        net.__exit__(None, None, None)
    if r.returncode != 0:
        print(f"zq5082.exe discover --lan: status {r.returncode}: {r.stderr}")
        return 1
    got = sorted((i["resource"], i["identity"], i["found_by"]) for i in json.loads(r.stdout)["instruments"])
    want = sorted([
        ("TCPIP0::10.82.0.11::inst0::INSTR", '"DRAVEK,ZQ5082K,BCAST1,1.0.0"', "broadcast"),
        ("TCPIP0::10.82.0.12::5025::SOCKET", '"DRAVEK,ZQ5082K,MDNS1,1.0.0"', "mdns"),
        ("TCPIP0::10.82.0.13::inst0::INSTR", '"DRAVEK,ZQ5082K,BOTH1,1.0.0"', "broadcast+mdns"),
        ("TCPIP0::10.82.0.14::inst0::INSTR", "ACME,WIDGET9,1234,2.0", "broadcast+mdns"),
    ])
    if got != want:
        print(f"zq5082.exe discover --lan listed {got}, expected {want}")
        return 1
    print("the four instruments found from Windows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
