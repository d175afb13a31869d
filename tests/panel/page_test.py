#!/usr/bin/env python3
"""zq5082 panel's page in headless Chromium, run under `zq5082-sim --run`:
the page loads, a frequency typed into it reaches the simulator, a value beyond
the limits shows as clamped, the status is polled; a screenshot goes to OUTDIR.
Chromium is driven over its DevTools protocol on a pipe (--remote-debugging-pipe):
no WebSocket client is needed. Exit 77 (skipped) without Chromium.

Usage: page_test.py ZQ5082 OUTDIR
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from panel_util import Panel, sim_query

ZQ, OUTDIR = sys.argv[1], sys.argv[2]
BROWSER = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
if not BROWSER:
    print("SKIP: no chromium (apt-get install --no-install-recommends chromium)")
    sys.exit(77)


class DevTools:
    """Commands to Chromium on fd 3, replies and events from fd 4, each JSON ended by a NUL."""

    def __init__(self, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        args = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
                "--hide-scrollbars", "--remote-debugging-pipe", f"--user-data-dir={profile}", "about:blank"]
        self.proc = subprocess.Popen(
            ["sh", "-c", f'exec "$0" "$@" 3<&{to_browser_r} 4>&{from_browser_w}', BROWSER, *args],
            pass_fds=(to_browser_r, from_browser_w), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None

    def call(self, method, params=None, timeout=20):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session and not method.startswith("Target."):
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_browser, 65536)
                if not chunk:
                    raise RuntimeError(f"chromium closed its pipe during {method}")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(raw)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
        raise RuntimeError(f"{method}: no reply")

    def evaluate(self, expression):
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True})
        return r.get("result", {}).get("value")

    def wait_for(self, expression, what, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return True
            time.sleep(0.1)
        raise RuntimeError(f"the page never showed {what}")

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def wait_for_sim(query, answer, timeout=10):
    deadline = time.monotonic() + timeout
    seen = None
    while time.monotonic() < deadline:
        seen = sim_query(query)
        if seen == answer:
            return True
        time.sleep(0.1)
    raise RuntimeError(f"the simulator answers {query} with {seen!r}, not {answer!r}")


os.makedirs(OUTDIR, exist_ok=True)
panel = Panel(ZQ)
profile = tempfile.mkdtemp(prefix="zq5082-chromium-")
browser = None
exit_status = 0
try:
    browser = DevTools(profile)
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    browser.session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    browser.call("Emulation.setDeviceMetricsOverride",
                 {"width": 1360, "height": 860, "deviceScaleFactor": 1, "mobile": False})
    browser.call("Page.enable")
    browser.call("Page.navigate", {"url": panel.url})
    browser.wait_for("document.body && document.body.dataset.ready === '1'", "itself ready")
    browser.wait_for("document.querySelector('input[data-name=\"FreqCw\"]').value === '1 GHz'", "the frequency read")

    # The frequency typed into the page reaches the instrument.
    type_in = ("(() => { const i = document.querySelector('input[data-name=\"FreqCw\"]');"
               " i.value = '%s'; i.dispatchEvent(new Event('change')); return true; })()")
    browser.evaluate(type_in % "2.5 GHz")
    wait_for_sim(":FREQ:CW?", "+2.50000000000E+09")
    browser.wait_for("document.querySelector('input[data-name=\"FreqCw\"]').value === '2.5 GHz'", "2.5 GHz read back")

    # A level beyond the limits: clamped by the driver, and the page says so.
    browser.evaluate("document.querySelector('nav button[data-id=\"power\"]').click()")
    browser.wait_for("document.querySelector('#family').dataset.loaded === 'power'", "the power family")
    browser.evaluate(type_in.replace("FreqCw", "PowLev") % "30 dBm")
    wait_for_sim(":POW?", "+2.50000000000E+01")
    browser.wait_for("document.querySelector('tr[data-item=\"PowLev\"] td.note').textContent.startsWith('clamped')",
                     "the level as clamped")

    # RF on from the page's button, shown by the poll.
    browser.evaluate("document.getElementById('rf').click()")
    wait_for_sim(":OUTP?", "1")
    browser.wait_for("document.getElementById('rf').textContent === 'RF ON'", "RF on")
    browser.wait_for("document.querySelectorAll('#registers tr').length === 6", "the status registers")
    # What the engineer was told stays shown while the page polls.
    browser.wait_for("document.querySelector('tr[data-item=\"PowLev\"] td.note').textContent.startsWith('clamped')",
                     "the clamp note after RF on")
    browser.wait_for("document.querySelector('tr[data-item=\"OutpStat\"] .value').textContent === 'on'",
                     "RF on in the power family")

    def screenshot(name):
        shot = browser.call("Page.captureScreenshot", {"format": "png"})
        with open(os.path.join(OUTDIR, name), "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    screenshot("panel.png")

    # The list sweep as a table and a plot of its power against frequency.
    status, _ = panel.post("list", {"frequency": ["1 GHz", "2 GHz", "3 GHz", "4 GHz"], "power": [-10, -4, -7, 0],
                                    "dwell": ["1 ms"] * 4})
    if status != 200:
        raise RuntimeError(f"the list was refused: {status}")
    browser.evaluate("document.querySelector('nav button[data-id=\"list\"]').click()")
    browser.wait_for("document.querySelector('#family').dataset.loaded === 'list'", "the list family")
    browser.wait_for("document.querySelectorAll('#listTable tr').length === 5", "the list's four points")
    browser.wait_for("document.querySelectorAll('#listPlot svg circle').length === 4", "the list plotted")
    screenshot("panel-list.png")
    print(f"panel page: all checks passed; screenshots in {OUTDIR}")
except Exception as e:  # a failed check or a browser that stopped answering
    print(f"panel page: {e}")
    exit_status = 1
finally:
    if browser:
        browser.close()
    shutil.rmtree(profile, ignore_errors=True)
    panel.stop()
sys.exit(exit_status)
