#!/usr/bin/env python3
"""The pyvisa-py client of bench_comparison: the same operations as the raw and
driver clients against the same server, each timed on its own. Prints one
"operation,microseconds" line per sample."""
import sys
import time

import pyvisa

resource, rounds = sys.argv[1], int(sys.argv[2])
rm = pyvisa.ResourceManager("@py")
sg = rm.open_resource(resource, read_termination="\n", write_termination="\n", timeout=5000)
now = time.perf_counter_ns
out = []


def timed(name, step, n):
    for _ in range(max(10, n // 20)):
        step()
    for _ in range(n):
        start = now()
        step()
        out.append("%s,%.3f" % (name, (now() - start) / 1000.0))


timed("query", lambda: float(sg.query(":SOURce:FREQuency:CW?;")), rounds)
timed("set", lambda: sg.write(":SOURce:FREQuency:CW 2500000000.000HZ;"), rounds)
# A few rounds are enough here: pyvisa-py leaves Nagle's algorithm on, so the
# query waits for the delayed acknowledgement of the set (tens of milliseconds).
timed("setquery", lambda: (sg.write(":SOURce:FREQuency:CW 2500000000.000HZ;"),
                           float(sg.query(":SOURce:FREQuency:CW?;"))), max(20, rounds // 20))
timed("listread", lambda: [float(x) for x in sg.query(":SOURce:LIST:FREQuency?;").split(",")], max(20, rounds // 100))
sg.close()
rm.close()
print("\n".join(out))
