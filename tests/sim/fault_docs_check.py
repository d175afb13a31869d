#!/usr/bin/env python3
"""Every fault item the simulator's parser takes is named in `zq5082-sim --help`,
in the README and in docs/simulator.md.

Usage: fault_docs_check.py ZQ5082_SIM SOURCE_DIR
"""
import pathlib
import re
import subprocess
import sys


def main():
    sim, root = sys.argv[1], pathlib.Path(sys.argv[2])
    parser = (root / "sim/faults.cpp").read_text(encoding="utf-8")
    items = sorted(set(re.findall(r'\bname == "([a-z-]+)"', parser)))
    if len(items) < 2:
        print("found no fault items in sim/faults.cpp")
        return 1
    help_text = subprocess.run([sim, "--help"], check=True, capture_output=True, text=True).stdout
    texts = {
        "zq5082-sim --help": help_text,
        "README.md": (root / "README.md").read_text(encoding="utf-8"),
        "docs/simulator.md": (root / "docs/simulator.md").read_text(encoding="utf-8"),
    }
    missing = []
    for where, text in texts.items():
        for item in items:
            # The item as a word of its own: "cut" is not found in "cut-off".
            if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(item), text):
                missing.append(f"{where} does not name the fault item '{item}'")
    for line in missing:
        print(line)
    print(f"{len(items)} fault items: {' '.join(items)}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
