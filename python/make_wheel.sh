#!/bin/sh
# make_wheel.sh BUILD OUTDIR: the self-contained wheel of the package, with
# BUILD's library, simulator and command line inside (stripped copies), and
# entry points that put zq5082 and zq5082-sim on the PATH of the environment
# it is installed into. Prints the wheel's path.
set -eu
build=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
rm -f "$out"/zq5082-*.whl
staged=$(mktemp -d)
trap 'rm -rf "$staged"' EXIT
for f in "$build/libZQ5082drive.so.0" "$build/sim/zq5082-sim" "$build/cli/zq5082"; do
    [ -f "$f" ] || { echo "make_wheel.sh: $f is not built" >&2; exit 1; }
    cp -L "$f" "$staged/"
    strip --strip-unneeded "$staged/$(basename "$f")"
done
# The shell's line editing (libedit) is a module of its own, built where
# libedit is there; the shell reads plain lines without it.
edit=
if [ -f "$build/cli/zq5082-edit.so" ]; then
    cp -L "$build/cli/zq5082-edit.so" "$staged/"
    strip --strip-unneeded "$staged/zq5082-edit.so"
    edit="$staged/zq5082-edit.so"
fi
ZQ5082_WHEEL_EDIT="$edit" ZQ5082_WHEEL_LIBRARY="$staged/libZQ5082drive.so.0" ZQ5082_WHEEL_SIM="$staged/zq5082-sim" ZQ5082_WHEEL_CLI="$staged/zq5082" \
    python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import zq5082_build; print(sys.argv[2] + "/" + zq5082_build.build_wheel(sys.argv[2]))' \
    "$here/_build" "$out"
