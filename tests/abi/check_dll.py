#!/usr/bin/env python3
"""The Windows DLL exports exactly the C names its public header declares, under
their plain names, and (32-bit) each function pops what its convention says.

Usage: check_dll.py HEADER DLL OBJDUMP

Fails on a declared name missing from the export table, on any other exported
name, on a decorated name (Name@12). For a 32-bit DLL it also reads the
disassembly of every exported function: a ZQ_STDCALL function must end every
path with `ret $N`, N the bytes of its parameters, and a C-convention function
with a plain `ret`, so a caller's stack is left as its declaration promises.
"""
import re
import subprocess
import sys


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return re.sub(r"^\s*#.*$", " ", text, flags=re.M)


def declarations(header_text):
    """name -> None for data, or (stdcall, [parameter texts]) for a function."""
    out = {}
    for decl in re.findall(r"\bZQ_API\b(.*?);", strip_comments(header_text), flags=re.S):
        decl = " ".join(decl.split())
        m = re.match(r"(.*?)\b([A-Za-z_]\w*)\s*\((.*)\)\s*$", decl)
        if m and "extern" not in m.group(1):
            params = [p.strip() for p in split_params(m.group(3))]
            if params == ["void"] or params == [""]:
                params = []
            out[m.group(2)] = ("ZQ_STDCALL" in m.group(1).split(), params)
        else:
            head = re.split(r"\[", decl, 1)[0]
            ids = re.findall(r"[A-Za-z_]\w*", head)
            if ids:
                out[ids[-1]] = None
    return out


def split_params(text):
    depth, cur, parts = 0, "", []
    for ch in text:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    parts.append(cur)
    return parts


def stack_bytes(param):
    """Bytes a parameter takes on the 32-bit stack."""
    if "*" in param or "[" in param or "(" in param:
        return 4
    words = param.replace("const", " ").split()
    if "double" in words or words.count("long") == 2:
        return 8
    return 4


def exports(objdump, dll):
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", text, re.M).group(1), 16)
    is32 = re.search(r"^Magic\s+010b", text, re.M) is not None
    rvas, names = {}, {}
    section = None
    for line in text.splitlines():
        if line.startswith("Export Address Table --"):
            section = "eat"
            continue
        if line.startswith("[Ordinal/Name Pointer] Table"):
            section = "names"
            continue
        if not line.strip():
            section = None
            continue
        if section == "eat":
            m = re.match(r"\s*\[\s*(\d+)\]\s+\+base\[\s*\d+\]\s+([0-9a-fA-F]+)", line)
            if m:
                rvas[int(m.group(1))] = int(m.group(2), 16)
        elif section == "names":
            m = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)", line)
            if m:
                names[m.group(2)] = int(m.group(1))
    return is32, {name: base + rvas.get(index, 0) for name, index in names.items()}


def function_returns(objdump, dll, addresses):
    """Address of each function -> the `ret` instructions that end it: those of
    its body, and those of the functions it ends in with a jump (a tail call,
    whose return goes straight back to the caller)."""
    text = subprocess.run([objdump, "-d", "--no-show-raw-insn", dll], check=True, capture_output=True,
                          text=True).stdout
    blocks, current = {}, None
    for line in text.splitlines():
        m = re.match(r"^([0-9a-f]+) <[^>]*>:$", line)
        if m:
            current = int(m.group(1), 16)
            blocks[current] = ([], [])
            continue
        if current is None:
            continue
        m = re.match(r"^\s*[0-9a-f]+:\s+(ret[lw]?)\b\s*(\$0x[0-9a-f]+)?", line)
        if m:
            blocks[current][0].append(int(m.group(2)[1:], 16) if m.group(2) else 0)
            continue
        m = re.match(r"^\s*[0-9a-f]+:\s+jmp\s+([0-9a-f]+) <[^>+]+>$", line)
        if m:
            blocks[current][1].append(int(m.group(1), 16))

    def collect(start, seen):
        if start in seen or start not in blocks:
            return []
        seen.add(start)
        rets, tails = blocks[start]
        found = list(rets)
        for target in tails:
            found += collect(target, seen)
        return found

    return {a: collect(a, set()) for a in addresses if a in blocks}


def main():
    header, dll, objdump = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(header, encoding="utf-8") as f:
        declared = declarations(f.read())
    is32, exported = exports(objdump, dll)
    failures = []
    for name in sorted(set(declared) - set(exported)):
        failures.append(f"declared but not exported: {name}")
    for name in sorted(set(exported) - set(declared)):
        failures.append(f"exported but not declared: {name}")
    checked = 0
    if is32:
        functions = {n: d for n, d in declared.items() if d is not None and n in exported}
        rets = function_returns(objdump, dll, [exported[n] for n in functions])
        for name, (stdcall, params) in sorted(functions.items()):
            expected = sum(stack_bytes(p) for p in params) if stdcall else 0
            found = rets.get(exported[name])
            if found is None:
                failures.append(f"{name}: no code at its export address")
            elif not found:
                failures.append(f"{name}: no ret in its body")
            elif any(r != expected for r in found):
                kind = "__stdcall" if stdcall else "C convention"
                failures.append(f"{name} ({kind}): pops {sorted(set(found))} bytes, its parameters take {expected}")
            else:
                checked += 1
    for line in failures:
        print(line)
    print(f"{len(declared)} declared names checked against {dll}"
          + (f"; the returns of {checked} functions match their conventions" if is32 else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
