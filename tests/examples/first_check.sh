#!/bin/sh
# first_check.sh README FIRST_C FIRST_BIN SIM: the README's first C program is
# examples/first.c; run against the simulator it sets and reads back; an open
# that fails (nothing listens at the port, in a network namespace of its own)
# names the failure's cause on stderr.
set -eu
readme=$1 source=$2 first=$3 sim=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
awk '/^```c$/ { if (!done) { grab = 1; next } } grab && /^```$/ { grab = 0; done = 1 } grab' "$readme" > "$scratch/readme_first.c"
if ! cmp -s "$scratch/readme_first.c" "$source"; then
    echo "the README's first C program differs from $source:"
    diff -u "$source" "$scratch/readme_first.c" || true
    exit 1
fi
out=$("$sim" --port 0 --run "$first")
[ "$out" = "2500000000 Hz, -10.00 dBm" ] || { echo "against the simulator: '$out'"; exit 1; }
here=$(dirname "$0")
status=0
sh "$here/../netns/run_in_netns.sh" "$first" TCPIP0::127.0.0.1::5025::SOCKET > "$scratch/out" 2> "$scratch/err" || status=$?
[ "$status" = 77 ] && { cat "$scratch/out"; exit 77; }
[ "$status" = 1 ] || { echo "a failed open exited $status"; cat "$scratch/err"; exit 1; }
grep -q 'TCPIP0::127.0.0.1::5025::SOCKET: connection refused' "$scratch/err" ||
    { echo "no cause on stderr:"; cat "$scratch/err"; exit 1; }
echo "ok: $(tail -n 1 "$scratch/err")"
