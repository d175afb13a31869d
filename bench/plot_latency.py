#!/usr/bin/env python3
"""Plots the query latencies bench_comparison wrote (ZQ_BENCH_SAMPLES, lines of
"client,microseconds"): the distribution of the raw socket loop, the driver and
pyvisa-py, as histograms on a logarithmic time axis and as cumulative curves.

    python3 bench/plot_latency.py build-bench/latency_samples.csv bench/latency.png

Needs matplotlib (Debian's python3-matplotlib); not part of `make test`."""
import sys
from collections import defaultdict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402
import numpy as np  # noqa: E402

samples = defaultdict(list)
with open(sys.argv[1]) as f:
    for line in f:
        client, _, us = line.strip().partition(",")
        if us:
            samples[client].append(float(us))

order = [c for c in ("raw", "driver", "pyvisa") if samples[c]]
labels = {"raw": "raw C++ socket loop", "driver": "driver (ZQ5082_QurFreqCw)", "pyvisa": "pyvisa-py"}
colours = {"raw": "tab:blue", "driver": "tab:orange", "pyvisa": "tab:green"}

everything = np.concatenate([np.array(samples[c]) for c in order])
low, high = np.percentile(everything, 0.1), np.percentile(everything, 99.9)
bins = np.logspace(np.log10(max(low * 0.9, 0.1)), np.log10(high * 1.1), 120)

fig, (hist, cdf) = plt.subplots(2, 1, figsize=(9, 8))
for c in order:
    v = np.array(samples[c])
    med = np.median(v)
    hist.hist(v, bins=bins, histtype="step", linewidth=1.5, color=colours[c], weights=np.full(len(v), 1.0 / len(v)),
              label="%s: median %.1f us (n=%d)" % (labels[c], med, len(v)))
    hist.axvline(med, color=colours[c], linestyle=":", linewidth=1)
    s = np.sort(v)
    cdf.plot(s, np.arange(1, len(s) + 1) / len(s), color=colours[c], label=labels[c])
hist.set_xscale("log")
hist.set_xlabel("query round trip (us), log scale")
hist.set_ylabel("fraction of queries per bin")
hist.set_title("CW frequency query on loopback: latency distribution")
hist.legend(fontsize=8)
cdf.set_xscale("log")
cdf.set_xlim(bins[0], bins[-1])
cdf.set_xlabel("query round trip (us), log scale")
cdf.set_ylabel("fraction of queries")
cdf.grid(True, which="both", alpha=0.3)
cdf.legend(fontsize=8, loc="lower right")
ticks = [t for t in (5, 10, 15, 20, 30, 50, 100, 200, 500, 1000, 2000, 5000) if bins[0] <= t <= bins[-1]]
for ax in (hist, cdf):
    ax.set_xticks(ticks)
    ax.get_xaxis().set_major_formatter(matplotlib.ticker.ScalarFormatter())
    ax.get_xaxis().set_minor_formatter(matplotlib.ticker.NullFormatter())
fig.tight_layout()
fig.savefig(sys.argv[2], dpi=110)
print("wrote", sys.argv[2])
