#!/usr/bin/env python3
"""zq5082 settings end to end, run under `zq5082-sim --run`: what a snapshot
cannot keep and what an apply clamps is said, and a settings file of an older
or a newer driver is applied as far as both know it.

Usage: settings_files_e2e.py ZQ5082   (ZQ5082_RESOURCE names the simulator)
"""
import os
import sys
import tempfile

from cli_cases import Cases

ZQ = sys.argv[1]
cases = Cases(ZQ)
run, check, failures = cases.run, cases.check, cases.failures
FREQ_LABEL = "点频频率(Hz)".encode("gbk")


def lines_of(path):
    with open(path, "rb") as f:
        return f.read().split(b"\n")


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write(b"\n".join(lines))


with tempfile.TemporaryDirectory() as tmp:
    run("scpi", "*RST;*CLS")
    # A fraction where the file holds whole numbers: the snapshot says what it keeps.
    run("am", "depth", "45.5")
    snap = os.path.join(tmp, "snap.ini")
    check(["settings", "snapshot", snap], err=["AmDepth is 45.5 %, the file holds 45 %"])
    run("am", "depth", "45")
    check(["settings", "snapshot", snap], no_err=["AmDepth"])

    # A value beyond the limits: the apply names it and what was sent.
    lines = lines_of(snap)
    at = next(i for i, line in enumerate(lines) if line.startswith(FREQ_LABEL))
    lines[at] = FREQ_LABEL + b" 9000000000.000000"
    high = os.path.join(tmp, "high.ini")
    write_lines(high, lines)
    check(["settings", "apply", high],
          err=["FreqCw: the file holds 9000000000.000 Hz, beyond its limits; 6000000000.000 Hz was sent"],
          then=(":FREQ:CW?", "+6.00000000000E+09"))
    check(["settings", "apply", snap], no_err=["beyond its limits"])

    # Files of another driver version: the setting appended last missing (an
    # older driver's), one more setting (a newer driver's). Both apply what
    # both versions know and name the rest; a line lost in the middle is damage.
    run("power", "-7.5dBm")
    check(["settings", "snapshot", snap])
    lines = lines_of(snap)
    end = lines.index(b"init file end")
    last_setting = end - 2  # the line before the blank line before the end
    older = os.path.join(tmp, "older.ini")
    write_lines(older, lines[:last_setting] + lines[last_setting + 1:])
    newer = os.path.join(tmp, "newer.ini")
    write_lines(newer, lines[:end - 1] + ["新的设置(Hz) 5.000000".encode("gbk")] + lines[end - 1:])
    damaged = os.path.join(tmp, "damaged.ini")
    write_lines(damaged, lines[:10] + lines[11:])
    run("power", "-20dBm")
    # The last setting is PowAlcSearOther's until settings are appended after
    # it (the rehearsal's): then the note names one of those.
    left = "left as they were: " + ("PowAlcSearOther" if lines[last_setting].startswith("功率搜索设置 ".encode("gbk")) else "")
    check(["settings", "apply", older], err=["older driver", left],
          then=(":POW?", "-7.50000000000E+00"))
    run("power", "-20dBm")
    check(["settings", "apply", newer], err=["newer driver", f"line {end} (新的设置(Hz))"],
          then=(":POW?", "-7.50000000000E+00"))
    check(["settings", "diff", older], status=None, err=["older driver"])
    check(["settings", "show", newer], err=["newer driver"])
    run("power", "-20dBm")
    check(["settings", "apply", damaged], status=1, err=["reading stopped at line 11"],
          then=(":POW?", "-2.00000000000E+01"))
    check(["settings", "apply", snap], no_err=["driver:"])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all settings file cases passed")
