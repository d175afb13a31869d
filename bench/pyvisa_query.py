#!/usr/bin/env python3
"""One query of the CW frequency with pyvisa-py, as a whole process: the
counterpart of `zq5082 get FreqCw` in bench_cli_oneshot."""
import sys

import pyvisa

rm = pyvisa.ResourceManager("@py")
sg = rm.open_resource(sys.argv[1], read_termination="\n", write_termination="\n", timeout=5000)
print(float(sg.query(":SOURce:FREQuency:CW?")))
sg.close()
rm.close()
