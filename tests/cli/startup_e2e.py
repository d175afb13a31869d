#!/usr/bin/env python3
"""What a one-shot command loads, run under `zq5082-sim --run`: no line
editor, and of the usual vendor VISA names only those the dynamic loader
would find are loaded (glibc's LD_DEBUG=libs says which names it searched),
while the choice stays the documented one: the first usual name found serves.

Usage: startup_e2e.py ZQ5082 VISA_STUB   (ZQ5082_RESOURCE names the simulator)
"""
import os
import subprocess
import sys
import tempfile

ZQ, STUB = sys.argv[1], sys.argv[2]
failures = []
USUAL = ["libvisa.so.0", "libvisa.so", "librsvisa.so", "libiovisa.so"]


def run(args, library_path=None, debug=False, trace=None):
    env = {k: v for k, v in os.environ.items() if k not in ("ZQ5082_VISA_LIBRARY", "LD_LIBRARY_PATH")}
    if library_path:
        env["LD_LIBRARY_PATH"] = library_path
    if debug:
        env["LD_DEBUG"] = "libs"
    if trace:
        args = ["--trace", trace, *args]
    p = subprocess.run([ZQ, *args], capture_output=True, text=True, env=env, timeout=60)
    return p.returncode, p.stdout, p.stderr


def searched(stderr):
    """The libraries the loader searched for (LD_DEBUG=libs: 'find library=NAME')."""
    return [line.split("find library=")[1].split(" ")[0].rstrip(";")
            for line in stderr.splitlines() if "find library=" in line]


def provider(trace):
    with open(trace) as f:
        for line in f:
            if "VISA provider: " in line:
                return line.split("VISA provider: ", 1)[1].rstrip('"\n')
    return None


# A one-shot query: no line editor, and no search for a vendor library that is not there.
code, out, err = run(["get", "FreqCw"], debug=True)
names = searched(err)
if code != 0 or any("libedit" in n or "libtinfo" in n or "libbsd" in n for n in names):
    failures.append(f"get FreqCw loads the line editor: {code} {names}")
if any(n in USUAL for n in names):
    failures.append(f"get FreqCw searched for vendor libraries that are nowhere: {[n for n in names if n in USUAL]}")

with tempfile.TemporaryDirectory() as tmp:
    trace = os.path.join(tmp, "trace.log")
    # None there: the built-in provider, each name with the loader's own words.
    code, _, _ = run(["get", "FreqCw"], trace=trace)
    chosen = provider(trace) or ""
    if code != 0 or not chosen.startswith("builtin (") or any(
            f"{n}: {n}: cannot open shared object file: No such file or directory" not in chosen for n in USUAL):
        failures.append(f"no vendor library: {code} {chosen!r}")
    # Found on LD_LIBRARY_PATH: loaded and chosen, the first usual name first.
    for present, expected in ((["libvisa.so"], "libvisa.so"), (["libiovisa.so", "libvisa.so.0"], "libvisa.so.0"),
                              (["librsvisa.so", "libiovisa.so"], "librsvisa.so")):
        directory = tempfile.mkdtemp(dir=tmp)
        for name in present:
            os.symlink(STUB, os.path.join(directory, name))
        trace = os.path.join(directory, "trace.log")
        code, out, err = run(["-r", "TCPIP0::127.0.0.1::1::SOCKET", "idn"], library_path=directory, trace=trace,
                             debug=True)
        chosen = provider(trace)
        if chosen != f"vendor {expected}" or code != 0:
            failures.append(f"{present} on LD_LIBRARY_PATH: {code} {chosen!r}, not vendor {expected}")
        # Only the names before the chosen one, and it, were looked for by the loader: those that are there.
        looked = [n for n in searched(err) if n in USUAL]
        wanted = [n for n in USUAL[:USUAL.index(expected) + 1] if n in present]
        if looked != wanted:
            failures.append(f"{present} on LD_LIBRARY_PATH: the loader searched {looked}, not {wanted}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all start-up cases passed")
