#!/bin/sh
# Replays the demo's record as a strict instrument; the CTest recipe runs this.
#
#   replay_demo.sh SIM DEMO RECORD
#
# Exit status: the demo's, 3 when it sent something the record did not hold
# (the simulator names the record's line, the expected and the received
# message) or left recorded exchanges unused, 2 for a damaged record.
set -eu
exec "$1" --port 0 --replay "$3" --replay-complete --run "$2"
