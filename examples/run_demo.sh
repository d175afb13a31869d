#!/bin/sh
# Runs the demo against the simulator, started on a free loopback port for it.
set -eu
build=${1:-build}
exec "$build/sim/zq5082-sim" --port 0 --run sh -c \
    'echo "simulator zq5082-sim at $ZQ5082_RESOURCE"; ZQ5082_VISA_LIBRARY=builtin "$0" "$ZQ5082_RESOURCE"' \
    "$build/examples/zq5082-demo"
