"""Record a session against zq5082-sim, then replay it as a strict
instrument: the same program passes, a different value or an early stop
raises ReplayError with the record's line and both messages."""
import os

import pytest

import zq5082


@pytest.fixture(autouse=True)
def quiet():
    os.environ["ZQ5082_POPUP"] = "off"


def program(resource, frequency=2.5e9, stop_early=False):
    with zq5082.Generator(resource) as gen:
        gen.frequency = frequency
        if stop_early:
            return None
        gen.power = -10
        return gen.frequency, gen.power


@pytest.fixture(scope="module")
def recorded(tmp_path_factory):
    path = tmp_path_factory.mktemp("replay") / "session.rec"
    with zq5082.simulator(record=path) as resource:
        assert program(resource) == (2.5e9, -10)
    return path


def test_the_same_program_passes(recorded):
    with zq5082.simulator(replay=recorded) as resource:
        assert program(resource) == (2.5e9, -10)


def test_a_different_value_names_the_line_and_both_messages(recorded):
    lines = recorded.read_text().splitlines()
    line = next(n for n, text in enumerate(lines, 1) if "CW 2500000000.000HZ" in text)
    with pytest.raises(zq5082.ReplayError) as caught:
        with zq5082.simulator(replay=recorded) as resource:
            try:
                program(resource, frequency=2.6e9)
            except zq5082.DriverError:
                pass  # the replay stopped at the difference
    report = caught.value.report
    assert caught.value.status == 3
    assert f"difference at line {line} of {recorded}" in report
    assert 'expected: ":SOURce:FREQuency:CW 2500000000.000HZ;"' in report
    assert 'received: ":SOURce:FREQuency:CW 2600000000.000HZ;"' in report


def test_within_a_tolerance_a_close_value_passes(recorded):
    with zq5082.simulator(replay=recorded, tolerance=1e-9) as resource:
        assert program(resource, frequency=2.5e9 * (1 + 1e-12)) == (2.5e9, -10)


def test_an_early_stop_leaves_exchanges_unused(recorded):
    with pytest.raises(zq5082.ReplayError, match="recorded exchanges were not used"):
        with zq5082.simulator(replay=recorded) as resource:
            program(resource, stop_early=True)
    with zq5082.simulator(replay=recorded, complete=False) as resource:
        program(resource, stop_early=True)


def test_a_damaged_record_is_refused_with_its_line(tmp_path):
    path = tmp_path / "damaged.rec"
    path.write_text('zq5082-record 1\n+0 1 write "*IDN?;\\q"\n')
    with pytest.raises(zq5082.ReplayError, match=r"line 2: bad escape \\q") as caught:
        with zq5082.simulator(replay=path):
            pass
    assert caught.value.status == 2
