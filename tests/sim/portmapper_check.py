#!/usr/bin/python3
"""Checks zq5082-sim's portmapper with clients written elsewhere: Debian's `rpcinfo` in each
of its forms must print for the simulator what it prints for a LAN instrument's portmapper
(rpcbind's answers: the same header, the same program lines), and Wireshark's `tshark` must
decode the whole captured exchange without a malformed packet.

Usage: portmapper_check.py PATH-TO-zq5082-sim
Runs in a private network namespace of its own (unshare -rn, loopback only), so the
simulator takes port 111 there whatever runs on the machine. Every wait is bounded. Exit
status 77 (skipped, saying why) only when no namespace can be made or `rpcinfo` (package
rpcbind) or `tshark` (package tshark) is missing.
"""
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

from sim_pipes import read_lines, stop

SKIP = 77
CORE = 395183
INSIDE = "ZQ_PORTMAPPER_CHECK_INSIDE"


# Root makes the namespace directly (that also works in a chroot); another user
# through a user namespace of its own.
NETNS_FLAG = "-n" if os.geteuid() == 0 else "-rn"

def tool(name):
    for path in (shutil.which(name), "/usr/sbin/" + name, "/sbin/" + name):
        if path and os.access(path, os.X_OK):
            return path
    return None


def enter_namespace():
    """Runs this script again inside a private network namespace; returns its status."""
    unshare = tool("unshare")
    if not unshare:
        print("skipped: unshare (util-linux) is not installed")
        return SKIP
    env = dict(os.environ, **{INSIDE: "1"})
    probe = subprocess.run([unshare, NETNS_FLAG, "true"], capture_output=True, text=True, timeout=20)
    if probe.returncode != 0:
        print("skipped: no private network namespace can be made here: " + probe.stderr.strip())
        return SKIP
    return subprocess.run([unshare, NETNS_FLAG, sys.executable] + sys.argv, env=env, timeout=120).returncode


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, name, got, want):
        if got != want:
            self.failures.append("%s:\n  got:  %r\n  want: %r" % (name, got, want))
        print("%s %s" % ("ok  " if got == want else "FAIL", name))


def rows(text):
    """Each line split into its fields: the columns, whatever their widths."""
    return [line.split() for line in text.splitlines() if line.strip()]


def udp_getaddr(program, version):
    """rpcbind version 3 GETADDR over UDP, in hand-written wire bytes: the universal address."""
    def text(t):
        b = t.encode()
        return struct.pack(">I", len(b)) + b + b"\0" * (-len(b) % 4)
    call = struct.pack(">10I", 0x5A5A0001, 0, 2, 100000, 3, 3, 0, 0, 0, 0)
    call += struct.pack(">II", program, version) + text("udp") + text("") + text("")
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(5)
        s.sendto(call, ("127.0.0.1", 111))
        reply = s.recv(4096)
    xid, kind, stat, _, _, accept, length = struct.unpack(">7I", reply[:28])
    if (xid, kind, stat, accept) != (0x5A5A0001, 1, 0, 0):
        return "bad reply %s" % reply.hex()
    return reply[28:28 + length].decode()


def main(sim):
    rpcinfo, tshark = tool("rpcinfo"), tool("tshark")
    if not rpcinfo:
        print("skipped: rpcinfo is not installed (Debian package rpcbind)")
        return SKIP
    if not tshark:
        print("skipped: tshark is not installed (Debian package tshark)")
        return SKIP
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True, timeout=10)
    work = tempfile.mkdtemp(prefix="zq5082-pm-")
    capture = os.path.join(work, "portmapper.pcapng")
    # Only the portmapper's port: the capture holds what rpcinfo asked and what it was told.
    dumpcap = subprocess.Popen([tshark, "-i", "lo", "-f", "port 111", "-w", capture, "-q"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    # tshark says "Capturing on 'Loopback: lo'" once it listens.
    deadline = time.monotonic() + 15
    said = b""
    while b"Capturing on" not in said and time.monotonic() < deadline:
        ready, _, _ = select.select([dumpcap.stderr], [], [], 0.5)
        if ready:
            chunk = os.read(dumpcap.stderr.fileno(), 512)
            if not chunk:
                break
            said += chunk
    if b"Capturing on" not in said:
        stop(dumpcap)
        print("tshark did not start capturing: " + said.decode(errors="replace"))
        return 1

    proc = subprocess.Popen([sim, "--port", "0", "--vxi11-port", "0", "--host", "127.0.0.1"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    checks = Checks()
    try:
        lines = read_lines(proc.stdout, 3, 10)
        if len(lines) < 3 or not lines[2].startswith("portmapper on 127.0.0.1:111"):
            print("the simulator did not start its portmapper on 111: %r %r" % (lines, proc.stderr.read1()))
            return 1
        port = int(lines[1].rsplit(":", 1)[1])
        # The capture has begun once a call reaches it: NULL calls until the file grows.
        size = os.path.getsize(capture) if os.path.exists(capture) else 0
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            subprocess.run([rpcinfo, "-u", "127.0.0.1", "100000", "2"], capture_output=True, timeout=20)
            time.sleep(0.2)
            if os.path.exists(capture) and os.path.getsize(capture) > size:
                break
        else:
            print("tshark captured nothing on lo")
            return 1
        universal = "127.0.0.1.%d.%d" % (port >> 8, port & 0xFF)
        host = "127.0.0.1"

        def run(*args):
            r = subprocess.run([rpcinfo] + list(args), capture_output=True, text=True, timeout=20)
            return r.returncode, r.stdout + r.stderr

        pm = [["100000", v, proto, "111", "portmapper"] for proto in ("tcp", "udp") for v in "432"]
        # rpcinfo -p: version 2 DUMP, each service under its own protocol.
        status, out = run("-p", host)
        checks.check("rpcinfo -p", (status, rows(out)),
                     (0, [["program", "vers", "proto", "port", "service"]] + pm + [[str(CORE), "1", "tcp", str(port)]]))
        # rpcinfo HOST: rpcbind's DUMP (version 3 or 4) with universal addresses and owners.
        status, out = run(host)
        want = [["program", "version", "netid", "address", "service", "owner"]]
        want += [["100000", v, proto, "127.0.0.1.0.111", "portmapper", "superuser"]
                 for proto in ("tcp", "udp") for v in "432"]
        want += [[str(CORE), "1", "tcp", universal, "-", "superuser"]]
        checks.check("rpcinfo HOST", (status, rows(out)), (0, want))
        # rpcinfo -s: the same, one line per program.
        status, out = run("-s", host)
        checks.check("rpcinfo -s", (status, rows(out)),
                     (0, [["program", "version(s)", "netid(s)", "service", "owner"],
                          ["100000", "2,3,4", "udp,tcp", "portmapper", "superuser"],
                          [str(CORE), "1", "tcp", "-", "superuser"]]))
        # rpcinfo -l: version 4 GETADDRLIST.
        status, out = run("-l", host, str(CORE), "1")
        checks.check("rpcinfo -l", (status, rows(out)),
                     (0, [["program", "vers", "tp_family/name/class", "address", "service"],
                          [str(CORE), "1", "inet/tcp/cots_ord", universal, "-"]]))
        status, out = run("-l", host, "100000", "2")
        checks.check("rpcinfo -l portmapper", (status, rows(out)[1:]),
                     (0, [["100000", "2", "inet/tcp/cots_ord", "127.0.0.1.0.111", "portmapper"],
                          ["100000", "2", "inet/udp/clts", "127.0.0.1.0.111", "portmapper"]]))
        # -t, -u and -T find the program, then call its NULL procedure in every version.
        ready = ["program 100000 version %d ready and waiting" % v for v in (2, 3, 4)]
        for form in (["-t", host, "100000"], ["-u", host, "100000"], ["-T", "tcp", host, "100000"],
                     ["-T", "udp", host, "100000"]):
            status, out = run(*form)
            checks.check("rpcinfo " + " ".join(form), (status, out.splitlines()), (0, ready))
        status, out = run("-t", host, str(CORE))
        checks.check("rpcinfo -t core", (status, out.splitlines()),
                     (0, ["program %d version 1 ready and waiting" % CORE]))
        status, out = run("-T", "tcp", host, str(CORE), "1")
        checks.check("rpcinfo -T tcp core 1", (status, out.splitlines()),
                     (0, ["program %d version 1 ready and waiting" % CORE]))
        # The core channel is on TCP only.
        status, out = run("-T", "udp", host, str(CORE))
        checks.check("rpcinfo -T udp core", (status, out.strip()), (1, "rpcinfo: RPC: Program not registered"))
        # rpcinfo -m: version 4 GETSTAT, counting what the calls above asked.
        status, out = run("-m", host)
        table = rows(out)
        heads = [" ".join(r) for r in table if r[-1] == "statistics"]
        checks.check("rpcinfo -m blocks", (status, heads),
                     (0, ["PORTMAP (version 2) statistics", "RPCBIND (version 3) statistics",
                          "RPCBIND (version 4) statistics", "RPCB_GETADDR (version 4) call statistics"]))
        lookups = table[[" ".join(r) for r in table].index("prog vers netid success failure") + 1:]
        checks.check("rpcinfo -m core look-ups", [r for r in lookups if r[0] == str(CORE)],
                     # The latest first; a version not given is asked as 0.
                     [[str(CORE), "0", "udp", "0", "1"], [str(CORE), "1", "tcp", "1", "0"],
                      [str(CORE), "0", "tcp", "1", "0"]])
        v4 = table[[" ".join(r) for r in table].index("RPCBIND (version 4) statistics") + 1:]
        checks.check("rpcinfo -m counts GETSTAT", v4[3][:4], ["0", "0", "2", "1"])
    finally:
        stop(proc)
    # Listening on every address: DUMP shows the services as listed, look-ups the address reached.
    proc = subprocess.Popen([sim, "--port", "0", "--vxi11-port", "0", "--host", "0.0.0.0"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        lines = read_lines(proc.stdout, 3, 10)
        if len(lines) < 3 or not lines[2].startswith("portmapper on 0.0.0.0:111"):
            print("the simulator did not start its portmapper on 0.0.0.0:111: %r" % lines)
            return 1
        port = int(lines[1].rsplit(":", 1)[1])
        suffix = ".%d.%d" % (port >> 8, port & 0xFF)
        dumped = subprocess.run([rpcinfo, "127.0.0.1"], capture_output=True, text=True, timeout=20).stdout
        checks.check("rpcinfo HOST, every address", [r[3] for r in rows(dumped) if r[0] == str(CORE)],
                     ["0.0.0.0" + suffix])
        found = subprocess.run([rpcinfo, "-l", "127.0.0.1", "100000", "4"], capture_output=True, text=True,
                               timeout=20).stdout
        checks.check("rpcinfo -l, every address", [r[3] for r in rows(found)[1:]],
                     ["127.0.0.1.0.111", "127.0.0.1.0.111"])
        checks.check("GETADDR over UDP, every address", udp_getaddr(100000, 2), "127.0.0.1.0.111")
    finally:
        stop(proc)
        time.sleep(0.5)  # the last segments reach the capture
        stop(dumpcap)

    # Wireshark decodes every portmapper packet, none malformed, calls and replies matched.
    decode = subprocess.run([tshark, "-r", capture, "-Y", "rpc", "-T", "fields", "-e", "rpc.msgtyp",
                             "-e", "rpc.xid", "-e", "_ws.malformed"], capture_output=True, text=True, timeout=60)
    fields = [line.split("\t") for line in decode.stdout.splitlines()]
    malformed = [f for f in fields if len(f) > 2 and f[2]]
    checks.check("tshark: no malformed portmapper packet", malformed, [])
    calls = {f[1] for f in fields if f[0] == "0"}
    replies = {f[1] for f in fields if f[0] == "1"}
    checks.check("tshark: every call answered", (len(calls) > 20, sorted(calls - replies)), (True, []))
    shown = subprocess.run([tshark, "-r", capture, "-Y", "portmap"], capture_output=True, text=True, timeout=60)
    kinds = set()
    for name in ("V2 DUMP Reply", "V3 DUMP Reply", "V4 GETADDR Reply", "V4 GETADDRLIST Reply",
                 "V4 GETSTAT Reply", "V2 NULL Reply"):
        if name in shown.stdout:
            kinds.add(name)
    checks.check("tshark: the procedures rpcinfo used", len(kinds), 6)
    if os.environ.get("ZQ_KEEP_CAPTURE"):
        shutil.copy(capture, os.environ["ZQ_KEEP_CAPTURE"])
    shutil.rmtree(work, ignore_errors=True)
    for failure in checks.failures:
        print(failure)
    return 1 if checks.failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    if os.environ.get(INSIDE) != "1":
        sys.exit(enter_namespace())
    sys.exit(main(os.path.abspath(sys.argv[1])))
