#!/usr/bin/env python3
"""The pyvisa-py counterpart of `zq5082 shell` reading lines: a script that
opens the instrument once and runs one query per line of its input, printing
each reply. Usage: pyvisa_lines.py RESOURCE < lines"""
import sys

import pyvisa

rm = pyvisa.ResourceManager("@py")
sg = rm.open_resource(sys.argv[1], read_termination="\n", write_termination="\n", timeout=5000)
for line in sys.stdin:
    line = line.strip()
    if line:
        print(float(sg.query(line)))
sg.close()
rm.close()
