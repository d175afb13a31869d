"""What the panel tests share: start `zq5082 panel` against the simulator
that runs the test (zq5082-sim --run sets ZQ5082_RESOURCE and ZQ5082_SIM_PORT),
talk to its API with any Host or Origin, and ask the simulator directly."""
import http.client
import json
import os
import re
import signal
import socket
import subprocess
import sys
import urllib.parse


class Panel:
    def __init__(self, zq, *extra, env=None):
        self.proc = subprocess.Popen([zq, "panel", "--port", "0", *extra], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=env)
        line = self.proc.stdout.readline()
        m = re.search(r"(http://[^/\s]+)/\?token=([0-9a-f]+)", line)
        if not m:
            self.proc.kill()
            raise SystemExit(f"zq5082 panel printed no address: {line!r} {self.proc.stderr.read()!r}")
        self.base, self.token = m.group(1), m.group(2)
        self.url = f"{self.base}/?token={self.token}"
        parsed = urllib.parse.urlparse(self.base)
        self.host, self.port = parsed.hostname, parsed.port

    def request(self, method, path, body=None, headers=None, token=True, host=None):
        """(status, parsed JSON or raw bytes) of one request. headers: a dict, or a
        list of pairs sent as they are (a name may come twice); host=False sends
        no Host of its own."""
        conn = http.client.HTTPConnection(self.host, self.port, timeout=60)
        conn.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        if host is not False:
            conn.putheader("Host", host or f"{self.host}:{self.port}")
        pairs = list(headers) if isinstance(headers, list) else list((headers or {}).items())
        names = {k.lower() for k, _ in pairs}
        if token and "x-panel-token" not in names:
            pairs.append(("X-Panel-Token", self.token))
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        if body is not None:
            if "content-type" not in names:
                pairs.append(("Content-Type", "application/json"))
            pairs.append(("Content-Length", str(len(body))))
        for k, v in pairs:
            conn.putheader(k, v)
        conn.endheaders(body)
        r = conn.getresponse()
        data = r.read()
        conn.close()
        if r.getheader("Content-Type", "").startswith("application/json"):
            return r.status, json.loads(data)
        return r.status, data

    def get(self, path, **kw):
        return self.request("GET", "/api/" + path, **kw)

    def post(self, path, body, **kw):
        return self.request("POST", "/api/" + path, body=body, **kw)

    def stop(self):
        """SIGTERM, as Ctrl-C would; the exit status."""
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.out, self.err = self.proc.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.out, self.err = self.proc.communicate()
            return None
        return self.proc.returncode


def sim_query(command):
    """The simulator's own answer, over a connection of its own."""
    with socket.create_connection(("127.0.0.1", int(os.environ["ZQ5082_SIM_PORT"])), timeout=10) as s:
        s.sendall(command.encode() + b"\n")
        data = b""
        while not data.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
    return data.decode().strip()


def sim_send(command):
    with socket.create_connection(("127.0.0.1", int(os.environ["ZQ5082_SIM_PORT"])), timeout=10) as s:
        s.sendall(command.encode() + b"\n")
        s.sendall(b"*OPC?\n")
        s.recv(64)


def report(failures, passed):
    """Exits 1 after naming each failure, else 0 after saying what passed."""
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print(passed)
    sys.exit(0)
