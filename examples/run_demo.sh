#!/bin/sh
# Starts the simulator on a free loopback port, runs the demo against it, stops it.
set -eu
build=${1:-build}
sim="$build/sim/zq5082-sim"
demo="$build/examples/zq5082-demo"
out=$(mktemp)
trap 'kill "$pid" 2>/dev/null || true; rm -f "$out"' EXIT INT TERM

"$sim" --port 0 > "$out" &
pid=$!
port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$out" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.05
done
if [ -z "$port" ]; then
    echo "the simulator did not start" >&2
    exit 1
fi
echo "simulator zq5082-sim listening on 127.0.0.1:$port"
ZQ5082_VISA_LIBRARY=builtin "$demo" "TCPIP0::127.0.0.1::$port::SOCKET"
