"""The pytest recipe: replay the demo's record (see record_demo.sh) with
zq5082.simulator(replay=...) and run the program under test against it.

ZQ5082_DEMO names the demo program and ZQ5082_DEMO_RECORD its record;
ZQ5082_SIM the simulator (else it is looked for on PATH).
"""
import os
import subprocess

import pytest

import zq5082

DEMO = os.environ.get("ZQ5082_DEMO")
RECORD = os.environ.get("ZQ5082_DEMO_RECORD")
pytestmark = pytest.mark.skipif(not DEMO or not RECORD, reason="ZQ5082_DEMO and ZQ5082_DEMO_RECORD are not set")


def test_the_demo_replays():
    # Leaving the block raises zq5082.ReplayError on a difference or on unused exchanges.
    with zq5082.simulator(replay=RECORD) as resource:
        result = subprocess.run([DEMO, resource], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stdout


def test_a_changed_demo_is_caught(tmp_path):
    # The same record with one value changed stands for a program that changed.
    changed = tmp_path / "changed.rec"
    text = open(RECORD).read()
    assert "CW 2500000000.000HZ" in text
    changed.write_text(text.replace("CW 2500000000.000HZ", "CW 2400000000.000HZ", 1))
    with pytest.raises(zq5082.ReplayError) as caught:
        with zq5082.simulator(replay=changed) as resource:
            subprocess.run([DEMO, resource], capture_output=True, timeout=60)
    assert 'expected: ":SOURce:FREQuency:CW 2400000000.000HZ;"' in caught.value.report
    assert 'received: ":SOURce:FREQuency:CW 2500000000.000HZ;"' in caught.value.report
