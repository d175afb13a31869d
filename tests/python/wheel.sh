#!/bin/sh
# wheel.sh SOURCE BUILD: the self-contained wheel installs into a fresh virtual
# environment, offline and with no other step; zq5082 and zq5082-sim are then
# on its PATH, and the package's tests pass there against the library and
# simulator it carries.
set -eu
src=$1
build=$2
python=/usr/bin/python3
"$python" -c 'import venv, ensurepip' 2>/dev/null || { echo "python3-venv is not installed"; exit 77; }
"$python" -c 'import pytest' 2>/dev/null || { echo "python3-pytest is not installed"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
wheel=$(sh "$src/python/make_wheel.sh" "$build" "$scratch/dist")
# Debian's pytest is seen through the system's packages; zq5082 only from the venv.
"$python" -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/python" -m pip install --no-index --no-cache-dir --disable-pip-version-check -q "$wheel"
unset ZQ5082_LIBRARY ZQ5082_SIM PYTHONPATH
cd "$scratch"
"$scratch/venv/bin/python" -c '
import os, sys, zq5082
from zq5082._library import library
venv = os.path.realpath(sys.prefix)
assert os.path.realpath(zq5082.__file__).startswith(venv), zq5082.__file__
assert os.path.realpath(library().path).startswith(venv), library().path
assert os.path.realpath(zq5082._simulator_path()).startswith(venv), zq5082._simulator_path()
'
# The command line and the simulator it carries are on the venv's PATH.
PATH="$scratch/venv/bin:$PATH"
[ "$(command -v zq5082)" = "$scratch/venv/bin/zq5082" ] || { echo "zq5082 is not the venv's: $(command -v zq5082)"; exit 1; }
[ "$(command -v zq5082-sim)" = "$scratch/venv/bin/zq5082-sim" ] || { echo "zq5082-sim is not the venv's"; exit 1; }
zq5082 --version | grep -q '^zq5082 [0-9]' || { echo "zq5082 --version:"; zq5082 --version; exit 1; }
zq5082-sim --help | grep -q -- '--port' || { echo "zq5082-sim --help:"; zq5082-sim --help; exit 1; }
zq5082 --sim idn | grep -q ZQ5082K || { echo "zq5082 --sim idn:"; zq5082 --sim idn; exit 1; }
status=0
"$scratch/venv/bin/python" -m pytest -q -rs -p no:cacheprovider "$src/python/tests" > "$scratch/pytest.txt" 2>&1 || status=$?
cat "$scratch/pytest.txt"
[ "$status" = 0 ] || exit "$status"
# A test pytest skipped counts the whole run as skipped in CTest, its reason above.
if tail -n 1 "$scratch/pytest.txt" | grep -q ' skipped'; then
    echo "pytest skipped some tests (SKIPPED lines above)"
    exit 77
fi
