#!/bin/sh
# make_wheel.sh BUILD OUTDIR: the self-contained wheel of the package, with
# BUILD's library and simulator inside. Prints the wheel's path.
set -eu
build=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
rm -f "$out"/zq5082-*.whl
ZQ5082_WHEEL_LIBRARY="$build/libZQ5082drive.so.0" ZQ5082_WHEEL_SIM="$build/sim/zq5082-sim" \
    python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import zq5082_build; print(sys.argv[2] + "/" + zq5082_build.build_wheel(sys.argv[2]))' \
    "$here/_build" "$out"
