#!/bin/sh
# `pip install ./python` works offline: into a fresh virtual environment,
# from the tree, with no index; the installed package then loads the library.
set -eu
python=/usr/bin/python3
"$python" -c 'import venv, ensurepip' 2>/dev/null || { echo "python3-venv is not installed"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$python" -m venv "$scratch/venv"
cp -r "$1" "$scratch/python"
"$scratch/venv/bin/pip" install --no-index --no-cache-dir --disable-pip-version-check -q "$scratch/python"
cd "$scratch"
"$scratch/venv/bin/python" -c '
import zq5082, os
assert zq5082.__file__.startswith(os.path.realpath(os.getcwd())) or "venv" in zq5082.__file__, zq5082.__file__
assert "SetFreqCw" in zq5082.FUNCTIONS
print("installed", zq5082.__file__)
'
