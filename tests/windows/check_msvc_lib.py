#!/usr/bin/env python3
"""The MSVC import library is a COFF import library that names every C name
the public header declares, as MSVC's linker looks for it, and imports it
under the plain name the DLL exports.

Usage: check_msvc_lib.py HEADER LIB ARCH (win64 or win32) [LLVM_READOBJ]

win64: each name as __imp_Name, imported by its name. win32: a __stdcall
function as _Name@N (N the bytes of its parameters, as MSVC decorates it),
imported with the decoration taken off (name type "undecorate"); a C-convention
function or datum as _Name, imported without the underscore ("noprefix").
Functions are code imports, exported data data imports.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "abi"))
from check_dll import declarations, stack_bytes  # noqa: E402


def imports(readobj, lib):
    """symbol -> (type, name type) for each short import member."""
    text = subprocess.run([readobj, lib], check=True, capture_output=True, text=True).stdout
    out = {}
    for block in text.split("\n\n"):
        if "Format: COFF-import-file" not in block:
            continue
        kind = re.search(r"^Type: (\w+)", block, re.M)
        name_type = re.search(r"^Name type: (\w+)", block, re.M)
        for symbol in re.findall(r"^Symbol: (\S+)", block, re.M):
            out[symbol] = (kind.group(1) if kind else "?", name_type.group(1) if name_type else "?")
    return out


def main():
    header, lib, arch = sys.argv[1:4]
    readobj = sys.argv[4] if len(sys.argv) > 4 else "llvm-readobj"
    with open(header, encoding="utf-8") as f:
        declared = declarations(f.read())
    found = imports(readobj, lib)
    failures = []
    for name, decl in sorted(declared.items()):
        if arch == "win64":
            symbol, name_type = f"__imp_{name}", "name"
        elif decl is not None and decl[0]:
            symbol = f"__imp__{name}@{sum(stack_bytes(p) for p in decl[1])}"
            name_type = "undecorate"
        else:
            symbol, name_type = f"__imp__{name}", "noprefix"
        kind = "data" if decl is None else "code"
        got = found.get(symbol)
        if got is None:
            failures.append(f"{name}: no {symbol} in {lib}")
        elif got != (kind, name_type):
            failures.append(f"{name}: {symbol} is a {got[0]} import of name type {got[1]}, "
                            f"not a {kind} import of name type {name_type}")
    imported = {s for s in found if s.startswith("__imp_")}
    if len(imported) != len(declared):
        failures.append(f"{len(imported)} imports in {lib}, {len(declared)} names declared")
    for line in failures:
        print(line)
    print(f"{len(declared)} declared names checked against the MSVC import library {lib}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
