#!/bin/sh
# deps_test.sh SOURCE: tools/deps.sh against stand-ins for dpkg-query, id,
# sudo, apt-get and locale on PATH: what it installs, asks or prints for each
# kind of caller, and that it does nothing when everything is there.
set -eu
deps="$1/tools/deps.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
stubs="$scratch/bin"
mkdir -p "$stubs"
log="$scratch/calls"
# Installed: every package but those in STUB_MISSING.
cat > "$stubs/dpkg-query" <<'STUB'
#!/bin/sh
echo "dpkg-query $*" >> "$STUB_LOG"
shift 2
for p in "$@"; do
    case " $STUB_MISSING " in *" $p "*) echo "un  $p" ;; *) echo "ii  $p" ;; esac
done
STUB
cat > "$stubs/id" <<'STUB'
#!/bin/sh
echo "$STUB_UID"
STUB
cat > "$stubs/sudo" <<'STUB'
#!/bin/sh
[ "$STUB_SUDO" = yes ] || exit 1
echo "sudo $*" >> "$STUB_LOG"
[ "$1" = -n ] && shift
exec "$@"
STUB
cat > "$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >> "$STUB_LOG"
STUB
cat > "$stubs/locale" <<'STUB'
#!/bin/sh
echo C.utf8
[ -n "$STUB_NO_LOCALE" ] || echo de_DE.utf8
STUB
chmod +x "$stubs"/*
failures=0
# run NAME WANT-STATUS MISSING UID SUDO NO-LOCALE ZQ_DEPS GROUPS...: the status,
# the output in $scratch/out and the calls in $log.
run() {
    name=$1 want=$2
    : > "$log"
    status=0
    STUB_LOG=$log STUB_MISSING=$3 STUB_UID=$4 STUB_SUDO=$5 STUB_NO_LOCALE=$6 ZQ_DEPS=$7 PATH="$stubs:$PATH" \
        sh "$deps" $8 > "$scratch/out" 2>&1 || status=$?
    if [ "$status" != "$want" ]; then
        echo "FAIL  $name: status $status, want $want"; cat "$scratch/out"; failures=$((failures + 1))
    fi
}
expect() {  # expect NAME FILE PATTERN: a line of FILE matches PATTERN (grep -E)
    grep -Eq -- "$3" "$2" || { echo "FAIL  $1: no line matching '$3' in:"; cat "$2"; failures=$((failures + 1)); }
}
refuse() {  # refuse NAME FILE PATTERN: no line of FILE matches PATTERN
    ! grep -Eq -- "$3" "$2" || { echo "FAIL  $1: a line matches '$3':"; cat "$2"; failures=$((failures + 1)); }
}

run "all there" 0 "" 1000 no "" "" "demo build tests panel"
[ ! -s "$scratch/out" ] || { echo "FAIL  all there: said something"; cat "$scratch/out"; failures=$((failures + 1)); }
expect "all there" "$log" "^dpkg-query "
[ "$(grep -c "^dpkg-query" "$log")" = 1 ] || { echo "FAIL  all there: more than one query"; cat "$log"; failures=$((failures + 1)); }

run "user without sudo" 2 "python3-pytest lxi-tools chromium" 1000 no "" "" "demo build tests panel"
expect "user without sudo" "$scratch/out" "^  sudo apt-get install -y python3-pytest lxi-tools && sudo apt-get install -y --no-install-recommends chromium$"
refuse "user without sudo" "$log" "^apt-get"

run "a group not asked for" 0 "chromium" 1000 no "" "" "demo build tests"
refuse "a group not asked for" "$log" "^apt-get"

run "root" 0 "nlohmann-json3-dev chromium" 0 no "" "" "demo panel"
expect "root" "$log" "^apt-get update -qq$"
[ "$(grep -c '^apt-get update' "$log")" = 1 ] || { echo "FAIL  root: apt-get update not once"; cat "$log"; failures=$((failures + 1)); }
expect "root" "$log" "^apt-get install -y -qq nlohmann-json3-dev$"
expect "root" "$log" "^apt-get install -y -qq --no-install-recommends chromium$"

run "user with sudo" 0 "lxi-tools" 1000 yes "" "" "tests"
expect "user with sudo" "$log" "^sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq lxi-tools$"

run "print" 0 "lxi-tools" 1000 no "" print "demo tests"
expect "print" "$scratch/out" "^tests: .*lxi-tools"
expect "print" "$scratch/out" "^to install: sudo apt-get install -y lxi-tools$"
refuse "print" "$log" "^(apt-get|sudo)"

run "off" 0 "lxi-tools" 1000 no "" off "tests"
[ ! -s "$log" ] || { echo "FAIL  off: looked"; cat "$log"; failures=$((failures + 1)); }

run "no locale, user" 2 "" 1000 no yes "" "tests"
expect "no locale, user" "$scratch/out" "sudo sh -c .*de_DE.UTF-8 UTF-8.*locale-gen"
run "no locale, demo only" 0 "" 1000 no yes "" "demo"

run "unknown group" 2 "" 0 no "" "" "demo nosuch"
refuse "unknown group" "$log" "^apt-get"

# Every package is one word of one group: none twice.
dups=$(sed -n 's/^deps_[a-z]*="\(.*\)"$/\1/p' "$deps" | tr ' ' '\n' | sort | uniq -d)
[ -z "$dups" ] || { echo "FAIL  packages in two groups: $dups"; failures=$((failures + 1)); }

[ "$failures" = 0 ] && echo "deps.sh: every case passed" || exit 1
