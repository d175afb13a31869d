#!/usr/bin/env python3
"""Writes the public header's prototypes of the command families.

Reads the rows of drv/family_*.cpp (ZQ_SET_REAL(FreqCw, 0), ...) and rewrites
the block between "/* BEGIN command families */" and "/* END command families */"
of include/ZQ5082drive.h: for every row the API function and its forwarder.
Run it after adding a row; the ABI test fails while the header and the library
disagree.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Row macro -> (name prefix, C parameter type); None for actions.
KINDS = {
    "ZQ_SET_REAL": ("Set", "double"),
    "ZQ_SET_INT": ("Set", "long"),
    "ZQ_SET_UINT": ("Set", "unsigned long"),
    "ZQ_SET_U16": ("Set", "unsigned short"),
    "ZQ_SET_PLAIN": ("Set", "short"),
    "ZQ_SET_BOOL": ("Set", "unsigned short"),
    "ZQ_SET_ENUM": ("Set", "unsigned short"),
    "ZQ_SET_STRING": ("Set", "char *"),
    "ZQ_QUR_REAL": ("Qur", "double *"),
    "ZQ_QUR_INT": ("Qur", "long *"),
    "ZQ_QUR_ULONG": ("Qur", "unsigned long *"),
    "ZQ_QUR_U16": ("Qur", "unsigned short *"),
    "ZQ_QUR_PLAIN_INT": ("Qur", "long *"),
    "ZQ_QUR_PLAIN_SHORT": ("Qur", "short *"),
    "ZQ_QUR_BOOL": ("Qur", "unsigned short *"),
    "ZQ_QUR_ENUM": ("Qur", "unsigned short *"),
    "ZQ_QUR_STRING": ("Qur", "char *"),
}

ROW = re.compile(r"^(ZQ_[A-Z0-9_]+)\(\s*(\w+)\s*,\s*([^,)]*)", re.M)


def param_name(name):
    stem = re.sub(r"^(Set|Qur|Exec)", "", name)
    return "tmp" + stem


def prototypes(path):
    lines = [f"/* {path.stem.replace('family_', '').replace('_', ' ')} */"]
    for macro, first, second in ROW.findall(path.read_text(encoding="utf-8")):
        if macro in KINDS:
            prefix, ctype = KINDS[macro]
            name, param = prefix + first, ctype
        elif macro == "ZQ_QUR_NUMBER":
            name, param = "Qur" + first, second.strip() + " *"
        elif macro == "ZQ_ROW1":
            name, param = first, second.strip()
        elif macro == "ZQ_EXEC":
            name, param = first, None
        else:
            continue
        if param is None:
            lines.append(f"ZQ_API long ZQ_STDCALL ZQ5082_{name}(unsigned long tmpInstrHandle);")
            lines.append(f"ZQ_API long {name}DrvBasic(void);")
        else:
            sep = "" if param.endswith("*") else " "
            arg = f"{param}{sep}{param_name(name)}"
            lines.append(f"ZQ_API long ZQ_STDCALL ZQ5082_{name}(unsigned long tmpInstrHandle, {arg});")
            lines.append(f"ZQ_API long {name}DrvBasic({arg});")
    return lines


def main():
    header = ROOT / "include" / "ZQ5082drive.h"
    text = header.read_text(encoding="utf-8")
    out = []
    for path in sorted((ROOT / "drv").glob("family_*.cpp")):
        out += prototypes(path) + [""]
    begin, end = "/* BEGIN command families */", "/* END command families */"
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    header.write_text(head + begin + "\n" + "\n".join(out) + end + tail, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
