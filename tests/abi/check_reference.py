#!/usr/bin/env python3
"""The reference lists every name the shared library exports.

Usage: check_reference.py REFERENCE_MD LIBRARY [ZQ5082 [HEADER]]
Each function and datum in the library's dynamic symbol table (nm -D
--defined-only) has an entry of its own in docs/reference.md (a "### NAME"
heading) or is the forwarder of one. The reference names nothing the library
does not export. With the command line given, `zq5082 describe NAME` knows
every such name too, what a user needs (what it does, its parameters or SCPI,
its result) before the internals (kind, forwarder, error site, work
attribute); with the header, each declared name is among the exported.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_exports  # noqa: E402

# The internals an entry ends with, and the rows a user reads first.
INTERNAL_ROWS = ("| kind |", "| slot |", "| settings order |", "| forwarder |", "| error site |",
                 "| work attribute |", "| calling convention |")
USER_ROWS = ("| SCPI |", "| range |", "| unit |", "| texts |", "| returns |", "| example |")


def listed_names(text):
    headings = re.findall(r"^### (\w+)$", text, flags=re.M)
    forwarders = re.findall(r"^\| forwarder \| `long (\w+)\(", text, flags=re.M)
    return headings, forwarders


def order_faults(name, entry):
    """Every user row of an entry comes before every internal row."""
    rows = [line for line in entry.splitlines() if line.startswith("| ")]
    last_user = max((i for i, r in enumerate(rows) if r.startswith(USER_ROWS)), default=-1)
    first_internal = min((i for i, r in enumerate(rows) if r.startswith(INTERNAL_ROWS)), default=len(rows))
    if last_user > first_internal:
        return [f"{name}: '{rows[first_internal].split('|')[1].strip()}' comes before "
                f"'{rows[last_user].split('|')[1].strip()}'"]
    return []


def main():
    reference, library = sys.argv[1], sys.argv[2]
    cli = sys.argv[3] if len(sys.argv) > 3 else None
    header = sys.argv[4] if len(sys.argv) > 4 else None
    with open(reference, encoding="utf-8") as f:
        text = f.read()
    symbols = check_exports.exported(library)
    exported = {n for n, (kind, _) in symbols.items() if kind != "A" and not n.startswith("_")}
    headings, forwarders = listed_names(text)
    failures = []
    for name in sorted({h for h in headings if headings.count(h) > 1}):
        failures.append(f"listed more than once: {name}")
    listed = set(headings) | set(forwarders)
    for name in sorted(exported - listed):
        failures.append(f"exported but not in the reference: {name}")
    for name in sorted(listed - exported):
        failures.append(f"in the reference but not exported: {name}")
    if header:
        with open(header, encoding="utf-8") as f:
            declared = check_exports.declared_names(f.read())
        for name in sorted(declared - exported):
            failures.append(f"declared but not exported: {name}")
    entries = re.split(r"^(?=### )", text, flags=re.M)
    for entry in entries:
        m = re.match(r"### (\w+)\n", entry)
        if m:
            failures += order_faults(m.group(1), entry)
    if cli:
        main_names = sorted(set(headings) | set(forwarders))
        for name in main_names:
            out = subprocess.run([cli, "describe", name], capture_output=True, text=True)
            expected = name if name in headings else None
            if out.returncode != 0:
                failures.append(f"zq5082 describe {name}: exit {out.returncode}: {out.stderr.strip()[:120]}")
            elif expected and f"### {expected}\n" not in out.stdout + "\n":
                failures.append(f"zq5082 describe {name}: no entry of its own")
            elif not expected and f"`long {name}(" not in out.stdout:
                failures.append(f"zq5082 describe {name}: the entry does not name the forwarder")
    for line in failures:
        print(line)
    print(f"{len(exported)} exported names, {len(listed)} listed in {reference}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
