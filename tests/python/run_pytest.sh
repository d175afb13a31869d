#!/bin/sh
# Runs the Python package's tests (or the test files given after the package's
# folder) with the system's interpreter and pytest. A test pytest skipped is
# named with its reason, and the whole run then counts as skipped (77) in CTest.
set -eu
python=/usr/bin/python3
"$python" -c 'import pytest' 2>/dev/null || { echo "python3-pytest is not installed"; exit 77; }
package=$1
shift
cd "$package"
[ $# -gt 0 ] || set -- tests
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
PYTHONPATH="$package" "$python" -m pytest -q -rs -p no:cacheprovider "$@" > "$out" 2>&1 || status=$?
cat "$out"
[ "$status" = 0 ] || exit "$status"
if tail -n 1 "$out" | grep -q ' skipped'; then
    echo "pytest skipped some tests (SKIPPED lines above)"
    exit 77
fi
