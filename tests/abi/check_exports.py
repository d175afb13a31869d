#!/usr/bin/env python3
"""The shared library exports exactly the C names its public header declares.

Usage: check_exports.py HEADER LIBRARY
Fails on a declared name missing from the dynamic symbol table, on any other
exported name (C++ or internal symbols leaking), and on exported data whose size
differs from the documented layout (grown by the fields of the settings declared
whole, which follow all others).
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


# The store's tables as first built end where SIZES says; the fields of the
# settings declared whole follow this line of the generated header.
ADDED_FIELDS_MARK = "/* the settings declared whole (rows/settings.def) */"
TABLE_STRUCTS = {
    "zq5082Number": "zq5082NumberTable",
    "zq5082Unit": "zq5082UnitTable",
    "zq5082Bool": "zq5082BoolTable",
    "zq5082Enum": "zq5082EnumTable",
}
FIELD_SIZES = {"double": 8, "int32_t": 4, "uint32_t": 4, "uint16_t": 2}


def round_up(n, to):
    return (n + to - 1) // to * to


def expected_size(header_text, name):
    """SIZES[name], grown by the fields the header lists after the mark."""
    size = SIZES[name]
    struct = TABLE_STRUCTS.get(name)
    if not struct:
        return size
    m = re.search(r"struct %s \{\n(.*?)\n\};" % struct, header_text, flags=re.S)
    if not m or ADDED_FIELDS_MARK not in m.group(1):
        return size
    fields = re.findall(r"^\s*(\w+)\s+\w+(?:\[(\d+)\])?;", m.group(1), flags=re.M)
    align = max(FIELD_SIZES.get(t, 1) for t, _ in fields)
    added = m.group(1).split(ADDED_FIELDS_MARK, 1)[1]
    for field_type, count in re.findall(r"^\s*(\w+)\s+\w+(?:\[(\d+)\])?;", added, flags=re.M):
        one = FIELD_SIZES[field_type]
        size = round_up(size, one) + one * int(count or 1)
    return round_up(size, align)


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
        header_text = f.read()
    declared = declared_names(header_text)
    symbols = exported(library)
    # Linker-made markers are not part of the interface.
    present = {n for n, (k, _) in symbols.items() if k not in ("A",) and not n.startswith("_")}
    present |= {n for n in symbols if n.startswith("_Z")}
    failures = []
    for name in sorted(declared - present):
        failures.append(f"declared but not exported: {name}")
    for name in sorted(present - declared):
        failures.append(f"exported but not declared: {name}")
    for name in SIZES:
        size = expected_size(header_text, name)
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
