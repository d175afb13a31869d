#!/usr/bin/env python3
"""zq5082 panel's page in headless Chromium, run under `zq5082-sim --run`:
the page loads, a frequency typed into it reaches the simulator (and a value it
cannot take is refused beside the field), a value beyond the limits shows as
clamped, RF on from its button, the status registers and the error queue
polled, settings files downloaded, compared and applied from the page, the list
as a table and a plot (a list sent from the page shown with its point counts at
once, the plot's labels whole, sign included); screenshots go to OUTDIR.
Chromium is driven over its DevTools protocol on a pipe (--remote-debugging-pipe):
no WebSocket client is needed. Exit 77 (skipped) without Chromium.

Usage: page_test.py ZQ5082 OUTDIR
"""
import base64
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

from panel_util import Panel, sim_query, sim_send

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
        # Nothing but the page: no updates, sync, QUIC or other calls home.
        args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage", "--hide-scrollbars",
                "--remote-debugging-pipe", f"--user-data-dir={profile}", "about:blank"]
        if os.geteuid() == 0:
            args.insert(0, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        # Chromium's own messages, shown only when it ends early.
        self.log_path = os.path.join(profile, "chromium-stderr.txt")
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(
                ["sh", "-c", f'exec "$0" "$@" 3<&{to_browser_r} 4>&{from_browser_w}', BROWSER, *args],
                pass_fds=(to_browser_r, from_browser_w), stdout=subprocess.DEVNULL, stderr=log)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.events = []
        self.next_id = 0
        self.session = None

    def _message(self, deadline, what):
        """The next message from Chromium, by the deadline."""
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                raise RuntimeError(f"{what}: no answer from chromium")
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                try:
                    status = self.proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    status = "still running"
                with open(self.log_path, "rb") as log:
                    tail = log.read().decode(errors="replace").splitlines()[-15:]
                raise RuntimeError(f"chromium closed its pipe during {what} (exit status {status}); its last words:\n"
                                   + "\n".join(tail))
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, params=None, timeout=20):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session and not method.startswith(("Target.", "Browser.")):
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._message(deadline, method)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def event(self, method, accept, what, timeout=15):
        """The first event `method` whose params `accept` takes, kept or still to come."""
        deadline = time.monotonic() + timeout
        while True:
            for e in self.events:
                if e["method"] == method and accept(e.get("params", {})):
                    self.events.remove(e)
                    return e["params"]
            message = self._message(deadline, what)
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression, timeout=20):
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True},
                      timeout=timeout)
        if "exceptionDetails" in r:
            raise RuntimeError(r["exceptionDetails"].get("exception", {}).get("description", str(r["exceptionDetails"])))
        return r.get("result", {}).get("value")

    def wait_for(self, expression, what, timeout=15):
        """Until `expression` holds in the page: checked again after each of the page's
        replies ('panel-updated') and each change of its document, never on a clock."""
        waiter = """new Promise((resolve) => {
          const holds = () => { try { return !!(%s); } catch (e) { return false; } };
          if (holds()) return resolve(true);
          const again = () => { if (holds()) { stop(); resolve(true); } };
          const seen = new MutationObserver(again);
          const stop = () => { seen.disconnect(); document.removeEventListener('panel-updated', again);
                               clearTimeout(limit); };
          const limit = setTimeout(() => { stop(); resolve(false); }, %d);
          seen.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
          document.addEventListener('panel-updated', again);
        })""" % (expression, timeout * 1000)
        if not self.evaluate(waiter, timeout=timeout + 5):
            raise RuntimeError(f"the page never showed {what}")

    def type_into(self, selector, text):
        """Types `text` into the field as a person does: focus, select what is there, type, Enter."""
        self.evaluate("(() => { const i = document.querySelector(%s); i.focus(); i.select(); return true; })()"
                      % json.dumps(selector))
        self.call("Input.insertText", {"text": text})
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", {"type": kind, "key": "Enter", "code": "Enter",
                                                 "windowsVirtualKeyCode": 13, "text": "\r" if kind == "keyDown" else ""})

    def choose_file(self, selector, path):
        """Puts `path` into a file input, as the file dialog does (its change event included)."""
        root = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", {"nodeId": root, "selector": selector})["nodeId"]
        self.call("DOM.setFileInputFiles", {"nodeId": node, "files": [path]})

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


def set_through_page(name, text):
    """Types `text` into the field of setting `name` and waits for the reply to be shown beside it."""
    row = f"document.querySelector('tr[data-item=\"{name}\"]')"
    before = int(browser.evaluate(f"{row}.dataset.replies || '0'"))
    browser.type_into(f'input[data-name="{name}"]', text)
    browser.wait_for(f"Number({row}.dataset.replies || 0) > {before}", f"the reply to {name} = {text}")
    return browser.evaluate(f"[{row}.querySelector('.value').value, {row}.querySelector('td.note').textContent]")


def screenshot(name):
    shot = browser.call("Page.captureScreenshot", {"format": "png"})
    with open(os.path.join(OUTDIR, name), "wb") as f:
        f.write(base64.b64decode(shot["data"]))


def expect_sim(query, answer):
    seen = sim_query(query)
    if seen != answer:
        raise RuntimeError(f"the simulator answers {query} with {seen!r}, not {answer!r}")


os.makedirs(OUTDIR, exist_ok=True)
panel = Panel(ZQ)
profile = tempfile.mkdtemp(prefix="zq5082-chromium-")
downloads = os.path.join(profile, "downloads")
browser = None
exit_status = 0
FREQ = 'input[data-name="FreqCw"]'
try:
    browser = DevTools(profile)
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    browser.session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    browser.call("Emulation.setDeviceMetricsOverride",
                 {"width": 1360, "height": 860, "deviceScaleFactor": 1, "mobile": False})
    browser.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads, "eventsEnabled": True})
    browser.call("Page.enable")
    browser.call("Page.navigate", {"url": panel.url})
    browser.wait_for("document.body && document.body.dataset.ready === '1'", "itself ready")
    browser.wait_for(f"document.querySelector('{FREQ}').value === '1 GHz'", "the frequency read")

    # The frequency typed into the page reaches the instrument: the page shows it
    # read back once the instrument has it.
    shown = set_through_page("FreqCw", "2500 MHz")
    if shown != ["2.5 GHz", ""]:
        raise RuntimeError(f"2500 MHz typed in: the page shows {shown}, not 2.5 GHz read back")
    expect_sim(":FREQ:CW?", "+2.50000000000E+09")
    screenshot("panel-frequency.png")
    _, why = set_through_page("FreqCw", "2.5 parsecs")
    if "unknown unit 'parsecs'" not in why:
        raise RuntimeError(f"2.5 parsecs typed in: the page says {why!r}")
    expect_sim(":FREQ:CW?", "+2.50000000000E+09")

    # A level beyond the limits: clamped by the driver, and the page says so.
    browser.evaluate("document.querySelector('nav button[data-id=\"power\"]').click()")
    browser.wait_for("document.querySelector('#family').dataset.loaded === 'power'", "the power family")
    shown = set_through_page("PowLev", "30 dBm")
    if shown != ["25 dBm", "clamped: 30 dBm is above the limit; 25 dBm was sent"]:
        raise RuntimeError(f"30 dBm typed in: the page shows {shown}, not the clamped level")
    if not browser.evaluate("document.querySelector('input[data-name=\"PowLev\"]').classList.contains('clamped')"):
        raise RuntimeError("the clamped level's field is not marked as clamped")
    expect_sim(":POW?", "+2.50000000000E+01")

    # RF on from the page's button, shown by the poll of the instrument.
    browser.evaluate("document.getElementById('rf').click()")
    browser.wait_for("document.getElementById('rf').textContent === 'RF ON'", "RF on")
    expect_sim(":OUTP?", "1")
    browser.wait_for("document.querySelectorAll('#registers tr').length === 6", "the status registers")
    # What the engineer was told stays shown while the page polls.
    browser.wait_for("document.querySelector('tr[data-item=\"PowLev\"] td.note').textContent.startsWith('clamped')",
                     "the clamp note after RF on")
    browser.wait_for("document.querySelector('tr[data-item=\"OutpStat\"] .value').textContent === 'on'",
                     "RF on in the power family")

    screenshot("panel.png")

    # An error the instrument queued on its own shows up by the next poll.
    sim_send(":BOGus")
    browser.wait_for("document.getElementById('errors').textContent.includes('Undefined header')",
                     "the instrument's error in the queue")

    # Settings files from the page: a snapshot downloaded, compared (equal, then
    # one difference) and applied back.
    browser.evaluate("document.getElementById('snapshot').click()")
    done = browser.event("Browser.downloadProgress", lambda p: p.get("state") in ("completed", "canceled"),
                         "the snapshot's download")
    if done["state"] != "completed":
        raise RuntimeError("the snapshot's download was cancelled")
    saved = os.path.join(downloads, done["guid"])
    if not os.path.exists(saved):
        saved = os.path.join(downloads, "zq5082-settings.ini")
    if os.path.getsize(saved) < 1000:
        raise RuntimeError(f"the snapshot has {os.path.getsize(saved)} bytes")
    browser.choose_file("#diff", saved)
    browser.wait_for("document.getElementById('fileResult').textContent.startsWith('the instrument matches')",
                     "the diff of the snapshot as equal")
    panel.post("set", {"name": "FreqCw", "value": "1 GHz"})
    browser.choose_file("#diff", saved)
    browser.wait_for("document.getElementById('fileResult').textContent.includes('1 difference(s)') && "
                     "document.getElementById('fileResult').textContent.includes('FreqCw')",
                     "FreqCw as the one difference")
    browser.choose_file("#apply", saved)
    browser.wait_for("document.getElementById('fileResult').textContent.endsWith('applied')", "the snapshot applied")
    expect_sim(":FREQ:CW?", "+2.50000000000E+09")

    # The list sweep as a table and a plot of its power against frequency.
    status, _ = panel.post("list", {"frequency": ["1 GHz", "2 GHz", "3 GHz", "4 GHz"], "power": [-10, -4, -7, 0],
                                    "dwell": ["1 ms"] * 4})
    if status != 200:
        raise RuntimeError(f"the list was refused: {status}")
    browser.evaluate("document.querySelector('nav button[data-id=\"list\"]').click()")
    browser.wait_for("document.querySelector('#family').dataset.loaded === 'list'", "the list family")
    browser.wait_for("document.querySelectorAll('#listTable tr').length === 5", "the list's four points")
    browser.wait_for("document.querySelectorAll('#listPlot svg circle').length === 4", "the list plotted")
    # Highest power on top: the point of 0 dBm (4 GHz) is drawn above the one of -10 dBm (1 GHz).
    heights = browser.evaluate("[...document.querySelectorAll('#listPlot svg circle')].map((c) => +c.getAttribute('cy'))")
    if not (heights[3] < heights[1] < heights[2] < heights[0]):
        raise RuntimeError(f"the plot's points are not in the order of their power: {heights}")
    # The point counts are read from the instrument as the page loads the family.
    count = "document.querySelector('[data-name=\"SwplGetFreq\"]').textContent"
    browser.wait_for(f"{count} === '4'", "the list's four frequency points counted")

    # A list sent from the page: its points and its counts shown without a reload,
    # and every label of the plot whole, minus sign included, inside the plot.
    browser.evaluate("document.getElementById('listText').value = "
                     "'1 GHz, -127.5 dBm, 1 ms\\n2 GHz, -4 dBm, 1 ms\\n3 GHz, -60 dBm, 2 ms'; true")
    browser.evaluate("[...document.querySelectorAll('#family button')].find((b) => b.textContent === 'Send list')"
                     ".click(); true")
    browser.wait_for("document.querySelectorAll('#listTable tr').length === 4", "the three points sent from the page")
    browser.wait_for(f"{count} === '3'", "the count of three points after the page sent them")
    for name in ("SwplGetPowoffs", "SwplGetDwel"):
        shown = browser.evaluate(f"document.querySelector('[data-name=\"{name}\"]').textContent")
        if shown != "3":
            raise RuntimeError(f"after the page sent three points, {name} shows {shown!r}")
    expect_sim(":LIST:FREQ:POIN?", "3")
    labels = browser.evaluate("""(() => {
      const svg = document.querySelector('#listPlot svg');
      const width = +svg.getAttribute('width');
      return [...svg.querySelectorAll('text')].map((t) => {
        const b = t.getBBox();
        return [t.textContent, b.x >= 0 && b.x + b.width <= width];
      });
    })()""")
    for text, inside in labels:
        if not inside:
            raise RuntimeError(f"the plot's label {text!r} is cut at the plot's edge: {labels}")
    if not any(text == "-127.5 dBm" for text, _ in labels):
        raise RuntimeError(f"the plot's power labels lost their sign: {labels}")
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
