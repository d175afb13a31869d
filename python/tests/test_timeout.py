"""gen.timeout as PyVISA's: the session's reply time-out in ms, one per
generator, kept through list uploads (long commands) and resets; values it
cannot take are refused before anything reaches the driver."""
import math

import pytest

import zq5082

pytestmark = pytest.mark.usefixtures("recorded_delays")

TMO = -1073807339  # VI_ERROR_TMO as a signed 32-bit value
LATE = ':SIMulator:FAULt "delay=600"'


def upload(gen):
    n = zq5082.LIST_POINTS
    gen.load_list([1e9 + 1e6 * i for i in range(n)], [-20 + 0.01 * i for i in range(n)],
                  [1000 + 10 * i for i in range(n)])


def test_starts_with_the_drivers_and_reads_back_what_was_set(gen):
    assert gen.timeout == 30000
    for ms in (750, 1, 3600000, 2500.0):
        gen.timeout = ms
        assert gen.timeout == ms
        assert type(gen.timeout) is int


def test_two_generators_keep_their_own_through_list_uploads_and_resets(recorded_delays):
    with zq5082.simulator() as first, zq5082.simulator() as second, \
            zq5082.Generator(first) as short, zq5082.Generator(second) as long_:
        short.timeout = 300
        long_.timeout = 4000
        for gen in (short, long_):
            upload(gen)
            gen.reset()
        assert recorded_delays == [1.0, 1.0, 1.0, 7.0] * 2
        assert (short.timeout, long_.timeout) == (300, 4000)
        short.power = -7
        long_.power = -8
        # Both instruments now answer 600 ms late: only the short wait gives up.
        for gen in (short, long_):
            gen.write(LATE)
        with pytest.raises(zq5082.DriverError) as raised:
            short.power
        assert raised.value.code == TMO
        assert long_.power == -8


@pytest.mark.parametrize("value, error", [
    (0, ValueError), (-1, ValueError), (3600001, ValueError), (1500.5, ValueError),
    (math.nan, ValueError), (math.inf, ValueError), (None, ValueError),
    ("500", TypeError), (True, TypeError), (b"500", TypeError), ([500], TypeError),
])
def test_a_value_it_cannot_take_is_refused_and_changes_nothing(gen, value, error):
    gen.timeout = 750
    with pytest.raises(error) as raised:
        gen.timeout = value
    assert "Generator.timeout" in str(raised.value)
    assert gen.timeout == 750


def test_the_driver_refuses_what_python_would_not_send(gen):
    fn = zq5082._function("ZQ5082_SetSessionTimeout", argtypes=(zq5082._ctypes.c_ulong, zq5082._ctypes.c_long))
    result = fn(gen.handle, 0)
    assert result == -10003
    with pytest.raises(zq5082.DriverError) as raised:
        zq5082._check("ZQ5082_SetSessionTimeout", result, handle=gen.handle)
    assert "time-out 0 ms refused" in raised.value.cause
    assert "ZQ5082_SetSessionTimeout" in str(raised.value)
    assert gen.timeout == 30000


def test_a_closed_generator_has_none(resource):
    gen = zq5082.Generator(resource)
    gen.close()
    with pytest.raises(ValueError, match="closed"):
        gen.timeout
    with pytest.raises(ValueError, match="closed"):
        gen.timeout = 500
