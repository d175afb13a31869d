#!/bin/sh
# Records the demo's session once, through the driver's I/O trace.
#
#   record_demo.sh SIM DEMO RECORD [RESOURCE]
#
# With RESOURCE the demo talks to that generator (the real instrument);
# without, the simulator SIM stands in for it. RECORD is written afresh: a
# session record that `zq5082-sim --replay RECORD` serves later, with no
# hardware (see replay_demo.sh and test_demo_replay.py beside this file).
set -eu
sim=$1 demo=$2 record=$3
rm -f "$record"
if [ $# -ge 4 ]; then
    ZQ5082_TRACE=$record "$demo" "$4"
else
    "$sim" --port 0 --run env ZQ5082_TRACE="$record" "$demo"
fi
echo "recorded the demo in $record"
