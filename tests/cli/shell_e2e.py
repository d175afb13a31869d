#!/usr/bin/env python3
"""zq5082 shell end to end, run under `zq5082-sim --run`: a script's errors
name their line, global options on a line are options, and at a terminal (a
pseudo-terminal here) Tab completes and the history is kept between sessions
in $HOME (a temporary one).

Usage: shell_e2e.py ZQ5082   (ZQ5082_RESOURCE names the simulator)
"""
import json
import os
import pty
import select
import signal
import stat
import subprocess
import sys
import tempfile
import time

ZQ = sys.argv[1]
failures = []


def run(*args, input="", env=None):
    p = subprocess.run([ZQ, *args], capture_output=True, text=True, input=input, timeout=60,
                       env=dict(os.environ, **(env or {})))
    return p.returncode, p.stdout.strip(), p.stderr.strip()


def expect(what, ok, seen):
    if not ok:
        failures.append(f"{what}: {seen!r}")


# ---- a script from a pipe ----

# Each error names its input line: usage errors, refused values, instrument errors.
code, out, err = run("shell", input="freq 1GHz\nfrq\n\n# note\n:BOGus\nset PowLev nope\n")
expect("a script's errors name their line", code == 2 and "zq5082: line 2: unknown command 'frq'" in err
       and "zq5082: line 5: instrument error: -113" in err and "zq5082: line 6: " in err
       and "line 1:" not in err, (code, err))
code, out, err = run("--json", "shell", input="idn\nfrq\n")
try:
    errors = [json.loads(line)["error"] for line in err.splitlines()]
except (ValueError, KeyError):
    errors = []
expect("--json: an error names its line", code == 2 and errors and errors[0].get("line") == 2, err)
# From the command line itself no line is named.
code, _, err = run("frq")
expect("a command's error names no line", code == 2 and "line" not in err.split("\n")[0], err)

# Global options on a line are options, also before SCPI: nothing is sent of
# them, and the ones that choose the session are refused by name.
run("--no-check", "scpi", "*CLS")
code, out, err = run("shell", input="--timeout 300 :BOGUS?\n")
expect("--timeout before SCPI", code == 1 and "zq5082: line 1: instrument error: -113" in err
       and "no reply within 300 ms" in err and "is set when the shell starts" not in err, (code, err))
# A line's --timeout holds for that line alone, whether the session is open
# already (line 3) or the line opens it (the second shell's line 1); the
# shell's own time-out is set back after it, also when the line failed.
slow, fast = ':SIMulator:FAULt "delay=400"\n', ":SIMulator:FAULt NONE\n"
for script, failed in (("freq 1.5GHz\n" + slow + "--timeout 100 get FreqCw\nget FreqCw\n" + fast, 3),
                       ("--timeout 100 get FreqCw\nget FreqCw\n" + fast, 1)):
    # Each line that succeeds prints 1.5 GHz: freq (line 1 of the first), the plain get.
    if failed == 1:
        run("--no-check", "scpi", slow.strip())
    code, out, err = run("--timeout", "5000", "shell", input=script)
    run("--no-check", "scpi", fast.strip())
    expect(f"--timeout 100 on line {failed} of {script!r}", code == 1 and f"zq5082: line {failed}: " in err
           and "no reply within 100 ms" in err and err.count("zq5082: line") == 1
           and out.splitlines() == ["1.5 GHz"] * (2 if failed == 3 else 1), (code, out, err))
for line, said in (("--trace x.log *IDN?", "--trace is set"), ("--sim idn", "--sim is set"),
                   ("-r TCPIP0::1.2.3.4::5025::SOCKET *IDN?", "-r is set"), ("--timeout", "--timeout needs"),
                   ("--timeout 0 get FreqCw", "--timeout needs"), ("--timeout 3600001 *IDN?", "--timeout needs"),
                   ("--json", "no command after the options"), ("--bogus *IDN?", "unknown option '--bogus'")):
    code, out, err = run("shell", input=line + "\n")
    expect(f"shell line {line!r}", code == 2 and said in err, (code, err))
code, out, err = run("shell", input="--json *IDN?\n--json --no-check :BOGus\n:FREQ 1.5GHz\n--json :FREQ?\n")
lines = out.splitlines()
expect("--json and --no-check before SCPI", code == 0 and len(lines) == 3 and "ZQ5082K" in json.loads(lines[0])["reply"]
       and json.loads(lines[1]) == {"sent": ":BOGus"} and json.loads(lines[2]) == {"reply": "+1.50000000000E+09"},
       (code, out, err))
# The shell's own words take the line's options too.
code, out, err = run("shell", input="idn\n--json history\n--json quit\nidn\n")
expect("--json history", code == 0 and json.loads(out.splitlines()[-1]) == {"history": ["idn", "--json history"]}
       and out.count("ZQ5082K") == 1, (code, out, err))
# --no-check held for its line alone; the queue read afterwards finds what it left.
code, out, err = run("shell", input="--no-check :BOGus\nfreq 1GHz\n")
expect("--no-check holds for its line", code == 0 and "already in the instrument's error queue: -113" in err, (code, err))
# A script keeps no history.
with tempfile.TemporaryDirectory() as home:
    run("shell", input="idn\n", env={"HOME": home})
    expect("a script keeps no history", os.listdir(home) == [], os.listdir(home))


# ---- at a terminal ----

class Terminal:
    """zq5082 shell on a pseudo-terminal; what it writes, as bytes."""

    def __init__(self, home):
        env = dict(os.environ, HOME=home, TERM="xterm")
        if home is None:
            env.pop("HOME")
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(ZQ, [ZQ, "shell"], env)
        self.seen = b""

    def read_some(self, seconds):
        """What comes within seconds, added to seen; False once the terminal has ended."""
        if not select.select([self.fd], [], [], seconds)[0]:
            return True
        try:
            chunk = os.read(self.fd, 4096)
        except OSError:
            return False
        self.seen += chunk
        return bool(chunk)

    def read_until(self, token, seconds=20):
        end = time.monotonic() + seconds
        while token not in self.seen and time.monotonic() < end:
            if not self.read_some(0.2):
                break
        return token in self.seen

    def type(self, text, then=b"zq5082> "):
        os.write(self.fd, text.encode())
        if then is None:
            return
        before = self.seen.count(then)
        end = time.monotonic() + 20
        while self.seen.count(then) <= before and time.monotonic() < end:
            if not self.read_until(b"\x00", 0.2) and self.seen.count(then) > before:
                break

    def close(self):
        end = time.monotonic() + 20
        while time.monotonic() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                # What it wrote last is still to be read (the end gives EIO).
                while select.select([self.fd], [], [], 0.5)[0] and self.read_some(0):
                    pass
                os.close(self.fd)
                return os.waitstatus_to_exitcode(status)
            self.read_until(b"\x00", 0.2)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        return None


with tempfile.TemporaryDirectory() as home:
    history = os.path.join(home, ".zq5082_history")
    # Tab completes commands, function names and values (a switch's words, a
    # choice's texts); the completed lines run.
    run("rf", "on")
    run("set", "AlcBw", "100Hz")
    t = Terminal(home)
    t.read_until(b"zq5082> ")
    t.type("freq 1.25GHz\r")
    t.type("fre\t\r")              # freq
    t.type("get FreqC\t\r")        # get FreqCw
    t.type("rf of\t\r")            # rf off
    t.type("set AlcBw 1\t\t", then=None)  # lists the texts starting with 1
    listed = t.read_until(b"100kHz")
    t.type("0k\t\r")               # set AlcBw 10kHz
    t.type("quit\r", then=None)
    status = t.close()
    screen = t.seen.decode(errors="replace")
    expect("Tab completes a command", screen.count("1.25 GHz") >= 3, screen)
    expect("Tab completes a value", "off" in screen.split("rf of")[-1], screen)
    offered = screen.split("set AlcBw 1")[1] if "set AlcBw 1" in screen else ""
    expect("Tab offers a choice's texts", listed and all(w in offered for w in ("100Hz", "1kHz", "10kHz", "100kHz")),
           screen)
    expect("a completed choice text ran", run("scpi", ":SOUR:POW:ALC:BAND?")[1] == "10kHz",
           run("scpi", ":SOUR:POW:ALC:BAND?"))
    expect("a terminal shell ends with 0", status == 0, status)
    expect("the simulator ran the completed lines", run("scpi", ":OUTP?")[1] == "0", run("scpi", ":OUTP?"))
    # The history is in $HOME, the owner's alone, and the next session has it.
    try:
        kept = open(history).read().splitlines()
        mode = stat.S_IMODE(os.stat(history).st_mode)
    except OSError as e:
        kept, mode = [str(e)], None
    expect("the history file", kept == ["freq 1.25GHz", "freq", "get FreqCw", "rf off", "set AlcBw 10kHz", "quit"] and mode == 0o600,
           (kept, oct(mode or 0)))
    t = Terminal(home)
    t.read_until(b"zq5082> ")
    t.type("history\r")
    t.type("quit\r", then=None)
    t.close()
    screen = t.seen.decode(errors="replace")
    expect("the next session has the history", "1  freq 1.25GHz" in screen and "4  rf off" in screen, screen)
    # Bounded: the newest 1000 lines stay.
    with open(history, "w") as f:
        f.write("".join(f"idn {i}\n" for i in range(1500)))
    os.chmod(history, 0o644)
    t = Terminal(home)
    t.read_until(b"zq5082> ")
    t.type("idn\r")
    t.type("quit\r", then=None)
    t.close()
    kept = open(history).read().splitlines()
    expect("the history is bounded", len(kept) == 1000 and kept[0] == "idn 502" and kept[-2:] == ["idn", "quit"]
           and stat.S_IMODE(os.stat(history).st_mode) == 0o600, (len(kept), kept[:1], kept[-2:]))

# A history that cannot be written is said, and the shell ends as it would.
with tempfile.TemporaryDirectory() as tmp:
    not_a_directory = os.path.join(tmp, "file")
    open(not_a_directory, "w").close()
    for home in (not_a_directory, None):
        t = Terminal(home)
        t.read_until(b"zq5082> ")
        t.type("idn\r")
        t.type("quit\r", then=None)
        status = t.close()
        screen = t.seen.decode(errors="replace")
        expect(f"HOME={home}: the shell still works", status == 0 and "ZQ5082K" in screen
               and "the history was not kept" in screen, (status, screen))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all zq5082 shell cases passed")
