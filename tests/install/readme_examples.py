#!/usr/bin/env python3
"""Writes the README's code examples to files, so the tests build them.

Usage: readme_examples.py README OUTDIR
Every ```c, ```cpp, ```cmake and ```python block becomes readme_N.<ext> in
OUTDIR (N counts from 1 in the README's order); prints the file names.
"""
import pathlib
import re
import sys

EXTENSIONS = {"c": "c", "cpp": "cpp", "c++": "cpp", "cmake": "cmake", "python": "py"}


def main():
    readme, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    blocks = re.findall(r"^```([\w+]+)[^\n]*\n(.*?)^```", readme.read_text(encoding="utf-8"), re.S | re.M)
    n = 0
    for lang, body in blocks:
        ext = EXTENSIONS.get(lang.lower())
        if not ext:
            continue
        n += 1
        path = out / f"readme_{n}.{ext}"
        path.write_text(body, encoding="utf-8")
        print(path.name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
