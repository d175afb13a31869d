#!/bin/sh
# Runs the Python package's tests with the system's interpreter and pytest.
set -eu
python=/usr/bin/python3
"$python" -c 'import pytest' 2>/dev/null || { echo "python3-pytest is not installed"; exit 77; }
cd "$1"
PYTHONPATH="$1" exec "$python" -m pytest -q -p no:cacheprovider tests
