#!/usr/bin/python3
"""VXI-11 against zq5082-sim as clients written elsewhere see it, in a private network
namespace of its own (loopback only), where the simulator's portmapper has port 111 and
the loopback can be captured:

- pyvisa-py: lock_excl on two sessions (the second fails with VI_ERROR_RSRC_LOCKED until
  the first unlocks), -410 (a new message while a reply is unread), -420 (a read with no
  query pending), and a device clear that ends a reply held back by a delay fault;
- a few hand-written calls (device_docmd, a read of 0 bytes, RPC version 3) for the wire;
- the whole session captured with dumpcap and decoded by Wireshark's tshark: VXI-11
  calls and replies are recognised and no packet is malformed.

Usage: vxi11_netns_check.py PATH-TO-zq5082-sim
Re-runs itself under `unshare -rn`. Exit status 77 (skipped, the reason printed) only when
no namespace can be made or a tool is missing; every wait is bounded.
"""
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

from sim_pipes import read_lines, stop

SKIP = 77
IDENTITY = '"DRAVEK,ZQ5082K,SIM00001,1.0.0"'
CORE = 0x0607AF


# Root makes the namespace directly (that also works in a chroot); another user
# through a user namespace of its own.
NETNS_FLAG = "-n" if os.geteuid() == 0 else "-rn"

def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


def in_namespace(argv):
    """Runs this script again inside a new user and network namespace with loopback up."""
    if shutil.which("unshare") is None or shutil.which("ip") is None:
        skip("unshare or ip (util-linux, iproute2) not installed")
    env = dict(os.environ, ZQ_IN_NETNS="1")
    inner = "ip link set lo up && exec /usr/bin/python3 \"$0\" \"$@\""
    try:
        proc = subprocess.run(["unshare", NETNS_FLAG, "sh", "-c", inner, os.path.abspath(__file__)] + argv[1:],
                              env=env, timeout=120)
    except subprocess.TimeoutExpired:
        print("FAIL  the check did not end within 120 s")
        return 1
    return proc.returncode


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, name, got, want):
        ok = got == want
        print(("ok    " if ok else "FAIL  ") + name + ": got %r" % (got,) + ("" if ok else ", want %r" % (want,)))
        if not ok:
            self.failures.append(name)


def rpc_call(sock, xid, procedure, args, rpc_version=2, version=1):
    """One hand-written call on the core channel; the reply's words after the record mark."""
    body = struct.pack(">10I", xid, 0, rpc_version, CORE, version, procedure, 0, 0, 0, 0) + args
    sock.sendall(struct.pack(">I", 0x80000000 | len(body)) + body)
    mark = recv_exact(sock, 4)
    length = struct.unpack(">I", mark)[0] & 0x7FFFFFFF
    reply = recv_exact(sock, length)
    return list(struct.unpack(">%dI" % (len(reply) // 4), reply))


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def check_wire(checks, port):
    sock = socket.create_connection(("127.0.0.1", port), timeout=5)
    try:
        link = rpc_call(sock, 1, 10, struct.pack(">3I", 1, 0, 0) + struct.pack(">I", 5) + b"inst0\0\0\0")
        lid = link[6 + 1]
        checks.check("create_link", link[6], 0)
        docmd = rpc_call(sock, 2, 22, struct.pack(">8I", lid, 0, 1000, 0, 0x20000, 1, 1, 0))
        checks.check("device_docmd: error 8 and an empty data_out", docmd, [2, 1, 0, 0, 0, 0, 8, 0])
        empty = rpc_call(sock, 3, 12, struct.pack(">6I", lid, 0, 1000, 0, 0, 10))
        checks.check("device_read of 0 bytes: REQCNT, no data", empty, [3, 1, 0, 0, 0, 0, 0, 1, 0])
        denied = rpc_call(sock, 4, 0, b"", rpc_version=3)
        checks.check("RPC version 3: RPC_MISMATCH 2..2", denied, [4, 1, 1, 0, 2, 2])
        destroy = rpc_call(sock, 5, 23, struct.pack(">I", lid))
        checks.check("destroy_link after all that", destroy, [5, 1, 0, 0, 0, 0, 0])
    finally:
        sock.close()


def check_pyvisa(checks):
    import pyvisa
    from pyvisa import constants, errors

    rm = pyvisa.ResourceManager("@py")
    a = rm.open_resource("TCPIP0::127.0.0.1::inst0::INSTR", read_termination="\n", write_termination="\n")
    b = rm.open_resource("TCPIP0::127.0.0.1::inst0::INSTR", read_termination="\n", write_termination="\n")
    try:
        for s in (a, b):
            s.timeout = 3000

        def status_of(call):
            try:
                call()
                return "success"
            except errors.VisaIOError as e:
                return constants.StatusCode(e.error_code).name

        a.lock_excl()
        checks.check("second session's lock_excl while the first holds it", status_of(b.lock_excl),
                     "error_resource_locked")
        checks.check("the holder's own query", a.query("*IDN?"), IDENTITY)
        a.unlock()
        checks.check("unlock without the lock", status_of(a.unlock), "error_session_not_locked")
        checks.check("second session's lock_excl once it is free", status_of(b.lock_excl), "success")
        b.unlock()

        a.write("*CLS")
        a.write("*IDN?")
        a.write(":FREQ?")
        checks.check("the reply read after a second query", a.read(), "+1.00000000000E+09")
        checks.check("-410 queued", a.query(":SYST:ERR?"), '-410,"Query INTERRUPTED"')
        a.timeout = 200
        checks.check("a read with no query pending", status_of(a.read), "error_timeout")
        a.timeout = 3000
        checks.check("-420 queued", a.query(":SYST:ERR?"), '-420,"Query UNTERMINATED"')
        checks.check("error queue empty", a.query(":SYST:ERR?"), '0,"No error"')

        # A reply held back 5 s; device clear ends it, and the next query is answered
        # within a time-out shorter than that delay.
        b.write(':SIM:FAUL "delay=5000"')
        a.timeout = 300
        checks.check("the delayed reply times out", status_of(lambda: a.query(":FREQ?")), "error_timeout")
        b.write(":SIM:FAUL NONE")
        a.clear()
        a.timeout = 1000
        checks.check("the next query after device clear", a.query(":FREQ?"), "+1.00000000000E+09")
    finally:
        a.close()
        b.close()
        rm.close()


def decode(checks, pcap, ports):
    decode_as = []
    for port in ports:
        decode_as += ["-d", "tcp.port==%d,rpc" % port]

    def count(display_filter):
        out = subprocess.run(["tshark", "-n", "-r", pcap] + decode_as + ["-Y", display_filter],
                             capture_output=True, text=True, timeout=60)
        if out.returncode != 0:
            print(out.stderr)
        return len([line for line in out.stdout.splitlines() if line.strip()])

    # Wireshark takes a call of another RPC version for no RPC at all, so that call and
    # its RPC_MISMATCH show as continuation data; their words are checked in check_wire.
    checks.check("packets with a malformed part", count("_ws.malformed || _ws.expert.severity >= error"), 0)
    for name, display_filter in [("VXI-11 create_link calls", "vxi11_core.procedure_v1 == 10"),
                                 ("VXI-11 device_docmd replies", "vxi11_core.procedure_v1 == 22 && rpc.msgtyp == 1"),
                                 ("VXI-11 device_lock calls", "vxi11_core.procedure_v1 == 18"),
                                 ("VXI-11 destroy_link calls", "vxi11_core.procedure_v1 == 23"),
                                 ("portmapper GETPORT calls", "portmap.procedure_v2 == 3")]:
        n = count(display_filter)
        checks.check(name + " decoded", n > 0, True)


def capture_running(capture, pcap, timeout=20):
    """True once dumpcap has written a captured packet: UDP probes go to a socket of our
    own on the loopback until the file holds more than its 24-byte header. dumpcap
    says "Capturing on" before its capture is under way, so that line alone is no sign."""
    sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sink.bind(("127.0.0.1", 0))
    sink.settimeout(1)
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and capture.poll() is None:
            probe.sendto(b"probe", sink.getsockname())
            if os.path.exists(pcap) and os.path.getsize(pcap) > 24:
                return True
            try:
                sink.recv(16)
            except socket.timeout:
                pass
            # Polled at a pace: a probe each 50 ms until the capture shows.
            select.select([], [], [], 0.05)
        return False
    finally:
        sink.close()
        probe.close()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if os.environ.get("ZQ_IN_NETNS") != "1":
        return in_namespace(sys.argv)
    for tool in ("dumpcap", "tshark"):
        if shutil.which(tool) is None:
            skip(tool + " (Debian package tshark) not installed")
    try:
        import pyvisa  # noqa: F401
        import pyvisa_py  # noqa: F401
    except ImportError:
        skip("pyvisa-py (Debian package python3-pyvisa-py) not installed")

    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="zq5082-netns-")
    pcap = os.path.join(workdir, "vxi11.pcap")
    # A pcap file (-P); dumpcap writes what it holds when it is stopped with SIGINT.
    capture_log = open(os.path.join(workdir, "dumpcap.log"), "w+b")
    capture = subprocess.Popen(["dumpcap", "-q", "-P", "-i", "lo", "-w", pcap], stdout=subprocess.DEVNULL,
                               stderr=capture_log)
    if not capture_running(capture, pcap):
        stop(capture)
        print("FAIL  dumpcap did not start capturing: %r" % open(capture_log.name, "rb").read())
        return 1
    sim = subprocess.Popen([sys.argv[1], "--port", "0", "--vxi11-port", "0"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    try:
        lines = read_lines(sim.stdout, 3, 10)
        ports = [int(line.rsplit(":", 1)[1]) for line in lines if line.startswith("vxi11 on")]
        checks.check("the portmapper on port 111", "portmapper on 127.0.0.1:111" in lines, True)
        if not ports:
            print("FAIL  the simulator did not serve VXI-11: %r" % lines)
            return 1
        check_wire(checks, ports[0])
        check_pyvisa(checks)
    finally:
        stop(sim)
        stop(capture, signal.SIGINT)
    print(open(capture_log.name, "rb").read().decode(errors="replace").strip())
    decode(checks, pcap, ports)
    if checks.failures:
        print("capture kept: " + pcap)
    else:
        shutil.rmtree(workdir, ignore_errors=True)
    if checks.failures:
        print("%d check(s) failed: %s" % (len(checks.failures), ", ".join(checks.failures)))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
