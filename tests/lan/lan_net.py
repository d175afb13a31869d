"""A private LAN for the discovery tests and benchmark: network namespaces of
their own joined by a bridge that lives in one more namespace, so the host's
own network is never touched. Each node has loopback and one veth on the
bridge with an IPv4 address (10.82.0.N/24) and an IPv6 link-local address.

Needs root (or CAP_SYS_ADMIN and CAP_NET_ADMIN) and `ip` (iproute2).
"""
import os
import subprocess
import time

SUBNET = "10.82.0"


class Unavailable(Exception):
    """Network namespaces cannot be made here."""


def _ip(*args, ns=None, check=True):
    cmd = (["ip", "netns", "exec", ns] if ns else []) + list(args)
    return subprocess.run(cmd, check=check, capture_output=True, text=True)


class LanNet:
    def __init__(self, tag):
        self.prefix = f"zq{tag}{os.getpid() % 100000}"
        self.switch = self.prefix + "sw"
        self.nodes = {}  # name -> (namespace, address)
        self.processes = []

    def __enter__(self):
        try:
            subprocess.run(["ip", "netns", "add", self.switch], check=True, capture_output=True, text=True)
        except (OSError, subprocess.CalledProcessError) as e:
            detail = getattr(e, "stderr", "") or str(e)
            raise Unavailable(f"cannot make a network namespace ({detail.strip()})")
        try:
            _ip("ip", "link", "set", "lo", "up", ns=self.switch)
            _ip("ip", "link", "add", "br0", "type", "bridge", "mcast_snooping", "0", ns=self.switch)
            _ip("ip", "link", "set", "br0", "up", ns=self.switch)
        except subprocess.CalledProcessError as e:
            self.__exit__(None, None, None)
            raise Unavailable(f"cannot make a bridge in a namespace ({e.stderr.strip()})")
        return self

    def add_node(self, name, host_number):
        """A namespace on the bridge with address 10.82.0.<host_number>."""
        ns = f"{self.prefix}{name}"
        address = f"{SUBNET}.{host_number}"
        subprocess.run(["ip", "netns", "add", ns], check=True, capture_output=True)
        # No duplicate-address detection: the link-local IPv6 address is usable at once.
        for key in ("all", "default"):
            _ip("sysctl", "-qw", f"net.ipv6.conf.{key}.accept_dad=0", ns=ns, check=False)
        _ip("ip", "link", "set", "lo", "up", ns=ns)
        outer = f"v{host_number}{self.prefix[-4:]}"[:15]
        _ip("ip", "link", "add", "eth0", "netns", ns, "type", "veth", "peer", "name", outer, ns=self.switch)
        _ip("ip", "link", "set", outer, "master", "br0", "up", ns=self.switch)
        _ip("ip", "addr", "add", f"{address}/24", "brd", f"{SUBNET}.255", "dev", "eth0", ns=ns)
        _ip("ip", "link", "set", "eth0", "up", ns=ns)
        self.nodes[name] = (ns, address)
        return ns, address

    def start(self, name, argv, ready_lines=1):
        """Starts argv in the node's namespace; waits for its first output lines."""
        ns, _ = self.nodes[name]
        p = subprocess.Popen(["ip", "netns", "exec", ns] + list(argv), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        self.processes.append(p)
        lines = []
        for _ in range(ready_lines):
            line = p.stdout.readline()
            if not line:
                raise RuntimeError(f"{argv[0]} in {name} did not start: {p.stderr.read()}")
            lines.append(line.strip())
        return p, lines

    def run(self, name, argv, **kw):
        ns, _ = self.nodes[name]
        return subprocess.run(["ip", "netns", "exec", ns] + list(argv), capture_output=True, text=True, **kw)

    def stop_all(self):
        for p in self.processes:
            if p.poll() is None:
                p.terminate()
        for p in self.processes:
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.processes = []

    def __exit__(self, *exc):
        self.stop_all()
        for ns, _ in self.nodes.values():
            subprocess.run(["ip", "netns", "del", ns], capture_output=True)
        subprocess.run(["ip", "netns", "del", self.switch], capture_output=True)
        return False


def start_simulator(net, name, sim, *, vxi11=False, mdns=None, idn=None, serial=None):
    """zq5082-sim in the node, on its address: raw SCPI on 5025, VXI-11 with the
    portmapper on 111 when asked, the mDNS responder when named."""
    _, address = net.nodes[name]
    argv = [sim, "--host", address, "--port", "5025"]
    lines = 1
    if vxi11:
        argv += ["--vxi11-port", "0", "--portmapper-port", "111"]
        lines += 2
    if mdns:
        argv += ["--mdns", mdns]
        lines += 1
    if idn:
        argv += ["--idn", idn]
    if serial:
        argv += ["--serial", serial]
    return net.start(name, argv, ready_lines=lines)


def wait_for_ipv6(net, names, seconds=3.0):
    """Until every node's eth0 has its link-local address (no DAD: at once, usually)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if all("fe80" in net.run(n, ["ip", "-6", "addr", "show", "dev", "eth0"]).stdout for n in names):
            return True
        time.sleep(0.05)
    return False
