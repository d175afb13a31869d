"""Generators are independent: closing one leaves the others working, a closed
one refuses every call, and a reply that does not read raises. What each
simulator received is read from its session record, so bytes decide."""
import pytest

import zq5082

pytestmark = pytest.mark.usefixtures("recorded_delays")

LEVEL = ":SOURce:POWer:LEVel:IMMediate:AMPLitude {:.2f}dBm;"
INV_OBJECT = -1073807346  # VI_ERROR_INV_OBJECT as a signed 32-bit value


def messages_holding(record, text):
    """How many messages of the record hold text."""
    with open(record, encoding="ascii") as f:
        return sum(1 for line in f if line.split(" ", 3)[2:3] == ["write"] and text in line)


@pytest.mark.parametrize("close_first", [True, False])
def test_closing_one_generator_leaves_the_other_working(tmp_path, close_first):
    records = [tmp_path / "first.rec", tmp_path / "second.rec"]
    with zq5082.simulator(record=records[0]) as first, zq5082.simulator(record=records[1]) as second:
        gens = [zq5082.Generator(first), zq5082.Generator(second)]
        closed, open_ = (0, 1) if close_first else (1, 0)
        handle = gens[closed].handle
        gens[closed].close()
        gens[open_].power = -5
        assert gens[open_].power == -5
        with pytest.raises(ValueError):
            gens[closed].power = -6
        # The handle itself names no session any more.
        assert zq5082._function("ZQ5082_SetPowLev")(zq5082._ctypes.c_ulong(handle),
                                                    zq5082._ctypes.c_double(-6)) == INV_OBJECT
        gens[open_].close()
    assert messages_holding(records[open_], LEVEL.format(-5)) == 1
    assert messages_holding(records[closed], "AMPLitude -") == 0


def test_a_reply_that_does_not_read_raises():
    with zq5082.simulator("--fault", "garbage=1") as resource, zq5082.Generator(resource) as gen:
        gen.power = -20  # a set reads no reply: the garbage waits for the query
        with pytest.raises(zq5082.DriverError) as failure:
            gen.power
        assert failure.value.code == -10004
        assert gen.power == -20  # the garbage was used up; the next reply is the query's own


def test_keyword_replies_ending_in_cr_lf_read():
    with zq5082.simulator("--fault", "crlf") as resource, zq5082.Generator(resource) as gen:
        gen.set("AlcBw", 2)
        assert gen.get("AlcBw") == 2
        gen.power = -20.5
        assert gen.power == -20.5
