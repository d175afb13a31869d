#!/bin/sh
# Runs the Python package's tests (or the test files given after the package's
# folder) with the system's interpreter and pytest.
set -eu
python=/usr/bin/python3
"$python" -c 'import pytest' 2>/dev/null || { echo "python3-pytest is not installed"; exit 77; }
package=$1
shift
cd "$package"
[ $# -gt 0 ] || set -- tests
PYTHONPATH="$package" exec "$python" -m pytest -q -p no:cacheprovider "$@"
