#!/bin/sh
# run_in_netns.sh COMMAND [ARG...]: runs COMMAND in a network namespace of its
# own, with only its loopback up, so a well-known port (the portmapper's 111)
# is free there whatever this host runs. Root makes it directly (unshare -n,
# which also works in a chroot); another user through a user namespace of its
# own (unshare -rn). Exit status 77 (skipped), saying why, where neither can.
set -eu
if [ "$(id -u)" = 0 ]; then
    how="unshare -n"
else
    how="unshare -rn"
fi
command -v ip >/dev/null 2>&1 || { echo "skipped: ip not found (install iproute2)"; exit 77; }
if ! why=$($how true 2>&1); then
    echo "skipped: no network namespace of its own here ($how: $why)"
    exit 77
fi
exec $how sh -c 'ip link set lo up && exec "$@"' run_in_netns "$@"
