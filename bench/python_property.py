#!/usr/bin/env python3
"""A property of zq5082.Generator against the same call made directly with
ctypes, one simulator, one run: `gen.frequency` against ZQ5082_QurFreqCw and
`gen.frequency = x` against ZQ5082_SetFreqCw.

    ZQ5082_LIBRARY=build/libZQ5082drive.so ZQ5082_SIM=build/sim/zq5082-sim \\
        PYTHONPATH=python python3 bench/python_property.py [ROUNDS] [CALLS]

Each round times CALLS calls of one side, then CALLS of the other (which side
goes first alternates round by round, so a change of load hits both alike),
and takes the ratio of their medians per call; the script prints the min,
median and max of the ratio over the rounds, and the medians per call. The
script runs on one core and the simulator on another where the machine has
two.
"""
import ctypes
import os
import statistics
import subprocess
import sys
import time

import zq5082
from zq5082._library import library


def pin(pid, core):
    if hasattr(os, "sched_setaffinity") and core in os.sched_getaffinity(0):
        os.sched_setaffinity(pid, {core})


def start_simulator():
    cores = sorted(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else []
    process = subprocess.Popen([zq5082._simulator_path(), "--port", "0"], stdout=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, text=True)
    line = process.stdout.readline().strip()
    prefix = "listening on 127.0.0.1:"
    if not line.startswith(prefix):
        process.kill()
        raise SystemExit(f"zq5082-sim did not start: {line!r}")
    if len(cores) >= 2:
        pin(process.pid, cores[1])
        pin(0, cores[0])
    return process, f"TCPIP0::127.0.0.1::{int(line[len(prefix):])}::SOCKET"


def timed(step, calls):
    """The median time of one call of step, in seconds."""
    times = []
    clock = time.perf_counter
    for _ in range(calls):
        start = clock()
        step()
        times.append(clock() - start)
    return statistics.median(times)


def compare(name, ours, direct, rounds, calls):
    ratios, ours_t, direct_t = [], [], []
    for n in range(rounds):
        if n % 2 == 0:
            a = timed(ours, calls)
            b = timed(direct, calls)
        else:
            b = timed(direct, calls)
            a = timed(ours, calls)
        ours_t.append(a)
        direct_t.append(b)
        ratios.append(a / b)
    print(f"{name}: ratio min {min(ratios):.3f} median {statistics.median(ratios):.3f} max {max(ratios):.3f}; "
          f"median per call {statistics.median(ours_t) * 1e6:.1f} us against {statistics.median(direct_t) * 1e6:.1f} us "
          f"direct ({rounds} rounds of {calls} calls)")
    return statistics.median(ratios)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    calls = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    os.environ.setdefault("ZQ5082_POPUP", "off")
    process, resource = start_simulator()
    try:
        with zq5082.Generator(resource) as gen:
            lib = library()
            query = lib.api["ZQ5082_QurFreqCw"]
            query.restype = ctypes.c_long
            query.argtypes = (ctypes.c_ulong, ctypes.POINTER(ctypes.c_double))
            setter = lib.api["ZQ5082_SetFreqCw"]
            setter.restype = ctypes.c_long
            setter.argtypes = (ctypes.c_ulong, ctypes.c_double)
            handle = gen.handle
            byref = ctypes.byref

            def direct_get():
                out = ctypes.c_double()
                if query(handle, byref(out)):
                    raise RuntimeError("ZQ5082_QurFreqCw failed")
                return out.value

            def direct_set():
                if setter(handle, 1.5e9):
                    raise RuntimeError("ZQ5082_SetFreqCw failed")

            def ours_get():
                return gen.frequency

            def ours_set():
                gen.frequency = 1.5e9

            for step in (direct_get, ours_get, direct_set, ours_set):  # warm up
                timed(step, 200)
            compare("gen.frequency (ZQ5082_QurFreqCw)", ours_get, direct_get, rounds, calls)
            compare("gen.frequency = 1.5e9 (ZQ5082_SetFreqCw)", ours_set, direct_set, rounds, calls)
    finally:
        process.terminate()
        process.wait(timeout=5)


if __name__ == "__main__":
    main()
