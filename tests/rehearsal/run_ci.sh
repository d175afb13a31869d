#!/usr/bin/env bash
# Adds settings the way docs/command_families.md says, in a copy of the tree:
# a row each in rows/settings.def, sim/setting_rows.def and
# tests/setting_cases.def (the fragments beside this script: one setting of
# each kind, one of them placed after another of them), nothing else by hand. Then
# `make prototypes docs` writes what the rows give, the script checks that no
# other file changed, and the unit, simulator, integration, ABI and Python
# tests run there. A change that makes a new setting need another file fails
# here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
WORK=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/zq5082-rehearsal.XXXXXX")}
[ -n "${KEEP:-}" ] || trap 'rm -rf "$WORK"' EXIT
src="$WORK/src"
# The build sits in the copy as build/ sits in the tree, so that ccache, where it
# is installed, finds the tree's compiles under the same relative paths.
build="$src/.rehearsal-build"
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$src"
cp -r "$src" "$WORK/before"

python3 - "$src" "$here" <<'PY'
import sys
src, here = sys.argv[1], sys.argv[2]
for target, fragment, marker in [
        ("rows/settings.def", "settings.rows", "    /* the rows end here */"),
        ("sim/setting_rows.def", "sim.rows", "    /* the rows end here */"),
        ("tests/setting_cases.def", "cases.rows", "    /* the cases end here */")]:
    path = f"{src}/{target}"
    text = open(path, encoding="utf-8").read()
    if text.count(marker) != 1:
        sys.exit(f"{target}: no single line '{marker.strip()}' to add the rows above")
    rows = open(f"{here}/{fragment}", encoding="utf-8").read()
    open(path, "w", encoding="utf-8").write(text.replace(marker, rows + marker))
PY

make -C "$src" prototypes docs BUILD="$build" JOBS="$JOBS" >"$WORK/generate.log" 2>&1 ||
  { cat "$WORK/generate.log"; exit 1; }

# What changed: the three files by hand, the generated ones by the tools.
expected="docs/reference.html
docs/reference.md
include/ZQ5082drive.h
python/zq5082/_functions.py
python/zq5082/_settings.py
rows/settings.def
sim/setting_rows.def
tests/setting_cases.def"
differences=$(diff -rq -x .rehearsal-build "$WORK/before" "$src" || true)
changed=$(echo "$differences" | sed -n "s#^Files $WORK/before/\(.*\) and .* differ\$#\1#p" | sort)
others=$(echo "$differences" | grep -v '^Files ' || true)
if [ "$changed" != "$expected" ] || [ -n "$others" ]; then
  echo "adding the settings changed other files than expected:"
  diff <(echo "$expected") <(echo "$changed") || true
  echo "$others"
  exit 1
fi
echo "rehearsal: 3 files by hand, 5 generated"

# What the tests below run, and no more (the panel and the thread tests have
# their own stages and read nothing a setting adds).
cmake --build "$build" -j "$JOBS" --target ZQ5082drive zq5082 zq5082-sim unit_tests integration_tests \
  sim_unit_tests sim_server_tests abi_c_client zqvisastub_full zqvisastub_missing zqvisastub_rmfails \
  zqvisastub_timeout zqvisastub_flush initfile_fuzz_replay reply_fuzz_replay list_reply_fuzz_replay \
  resource_name_fuzz_replay find_expr_fuzz_replay session_record_fuzz_replay dns_message_fuzz_replay \
  zq_find_lan zq_lan_search
cd "$build"
ctest --output-on-failure -j "$JOBS" -L 'unit|integration|sim'
ctest --output-on-failure -j "$JOBS" -R '^(abi\.|python\.package$|cli\.)'
