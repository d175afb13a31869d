#!/usr/bin/env python3
"""The shared library exports exactly the C names its public header declares.

Usage: check_exports.py HEADER LIBRARY
Fails on a declared name missing from the dynamic symbol table, on any other
exported name (C++ or internal symbols leaking), and on exported data whose size
differs from the documented layout.
"""
import re
import subprocess
import sys

SIZES = {
    "zq5082Number": 39392,
    "zq5082Unit": 52,
    "zq5082Bool": 40,
    "zq5082Enum": 70,
    "zq5082Str": 4939,
    "ErrorStatck": 5336,
    "CtrScpi": 1050180,
    "viData": 4,
    "m_workAttr": 4,
}


def declared_names(header_text):
    text = re.sub(r"/\*.*?\*/", " ", header_text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r"^\s*#.*$", " ", text, flags=re.M)
    names = set()
    for decl in re.findall(r"\bZQ_API\b(.*?);", text, flags=re.S):
        head = decl.split("(", 1)[0] if "(" in decl else re.split(r"\[", decl, 1)[0]
        ids = re.findall(r"[A-Za-z_]\w*", head)
        if ids:
            names.add(ids[-1])
    return names


def exported(library):
    out = subprocess.run(["nm", "-D", "--defined-only", "-S", library],
                         check=True, capture_output=True, text=True).stdout
    symbols = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4:
            _, size, kind, name = parts
            symbols[name] = (kind, int(size, 16))
        elif len(parts) == 3:
            _, kind, name = parts
            symbols[name] = (kind, None)
    return symbols


def main():
    header, library = sys.argv[1], sys.argv[2]
    with open(header, encoding="utf-8") as f:
        declared = declared_names(f.read())
    symbols = exported(library)
    # Linker-made markers are not part of the interface.
    present = {n for n, (k, _) in symbols.items() if k not in ("A",) and not n.startswith("_")}
    present |= {n for n in symbols if n.startswith("_Z")}
    failures = []
    for name in sorted(declared - present):
        failures.append(f"declared but not exported: {name}")
    for name in sorted(present - declared):
        failures.append(f"exported but not declared: {name}")
    for name, size in SIZES.items():
        if name in symbols and symbols[name][1] != size:
            failures.append(f"{name}: size {symbols[name][1]}, expected {size}")
        elif name not in symbols and name in declared:
            failures.append(f"{name}: missing")
    for line in failures:
        print(line)
    print(f"{len(declared)} declared names checked against {library}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
