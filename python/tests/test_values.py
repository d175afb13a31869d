"""What the package sends for the values a user hands it: switches, numbers
that are no numbers, whole numbers beyond a function's type, list points
beyond their limits; and which call a DriverError names.

Each refused value raises before anything is sent: the setting the test set
before stays as it was.
"""
import math
import warnings

import pytest

import zq5082
from zq5082 import _functions

pytestmark = pytest.mark.usefixtures("recorded_delays")

SWITCHES = sorted(name for name, prop in vars(zq5082.Generator).items()
                  if isinstance(prop, property) and "True or False" in (prop.__doc__ or ""))


def test_the_switch_properties_are_found():
    assert {"rf_on", "alc_on", "mod_on", "pulse_on", "am_on", "fm_on", "pm_on"} <= set(SWITCHES)


@pytest.mark.parametrize("value, state", [(True, True), (False, False), (1, True), (0, False), ("on", True),
                                          ("off", False), ("ON", True), ("Off", False), (" on ", True)])
def test_a_switch_takes_booleans_0_1_and_on_off(gen, value, state):
    gen.rf_on = not state
    gen.rf_on = value
    assert gen.rf_on is state
    gen.set("OutpStat", not state)
    gen.set("OutpStat", value)
    assert gen.rf_on is state


REFUSED_SWITCH = [("False", ValueError), ("True", ValueError), ("yes", ValueError), ("", ValueError),
                  (2, ValueError), (-1, ValueError), (1.0, TypeError), (None, TypeError), (b"on", TypeError)]


@pytest.mark.parametrize("value, error", REFUSED_SWITCH)
def test_anything_else_is_refused_and_nothing_is_sent(gen, value, error):
    gen.rf_on = False
    with pytest.raises(error, match="rf_on"):
        gen.rf_on = value
    with pytest.raises(error, match="SetOutpStat"):
        gen.set("OutpStat", value)
    with pytest.raises(error):
        gen.call("ZQ5082_SetOutpStat", value)
    assert gen.rf_on is False


@pytest.mark.parametrize("name", SWITCHES)
def test_every_switch_property_reads_off_as_off(gen, name):
    setattr(gen, name, True)
    setattr(gen, name, "off")
    assert getattr(gen, name) is False
    for value in ("False", 2):
        with pytest.raises(ValueError, match=name):
            setattr(gen, name, value)
    assert getattr(gen, name) is False


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf])
@pytest.mark.parametrize("name, stem", [("frequency", "FreqCw"), ("power", "PowLev"), ("pulse_width", "PulmWid")])
def test_no_number_is_refused_in_python_naming_the_property(gen, name, stem, value):
    before = gen.get(stem)
    with pytest.raises(ValueError, match=f"Generator.{name}"):
        setattr(gen, name, value)
    with pytest.raises(ValueError, match=f"ZQ5082_Set{stem}"):
        gen.set(stem, value)
    assert gen.get(stem) == before


def test_a_time_property_refuses_what_overflows_once_in_ns(gen):
    with pytest.raises(ValueError, match="pulse_width"):
        gen.pulse_width = 1e300  # 1e309 ns is an infinity


@pytest.mark.parametrize("stem, value, error", [("AlcBw", 65536, ValueError), ("AlcBw", -1, ValueError),
                                                ("AlcBw", 1.0, TypeError), ("AlcBw", "2", TypeError),
                                                ("FreqCw", "1e9", TypeError), ("FreqCw", True, TypeError)])
def test_a_value_the_function_type_cannot_hold_is_refused(gen, stem, value, error):
    gen.set("AlcBw", 2)
    before = gen.get(stem)
    with pytest.raises(error, match=f"ZQ5082_Set{stem}"):
        gen.set(stem, value)  # ctypes would send 65536 as 0, -1 as 65535
    assert gen.get(stem) == before


def test_list_points_beyond_their_limits_are_each_said(gen):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        gen.load_list([1e9, 2e9, 7e9], [-10, 40, -200], [1e-3] * 3)
    said = [str(w.message) for w in caught if issubclass(w.category, zq5082.ClampWarning)]
    assert len(said) == 4, said
    assert said[0] == ("frequency list, point 3: 7e+09 Hz is above the limit of 6e+09 Hz; 7e+09 Hz was sent (the "
                       "driver clamps no list point), and the instrument holds at most 6e+09 Hz")
    for point, text in enumerate(said[1:], start=1):
        assert text.startswith(f"dwell list, point {point}: 0.001 ns is below the limit of 1000 ns; 0.001 ns was sent")
        assert text.endswith("holds at least 1000 ns")
    freqs, powers, dwells = gen.read_list()
    assert freqs == [1e9, 2e9, 6e9] and powers == [-10, 40, -200] and dwells == [1000] * 3


def test_list_points_within_their_limits_say_nothing(gen):
    with warnings.catch_warnings():
        warnings.simplefilter("error", zq5082.ClampWarning)
        gen.load_list([1e9, 2e9], [-10, 10], [1000, 2000])


@pytest.mark.parametrize("column", [0, 1, 2])
def test_a_list_point_that_is_no_number_is_refused_naming_it(gen, recorded_delays, column):
    lists = [[1e9, 2e9, 3e9], [0.0, 1.0, 2.0], [1000.0, 1000.0, 1000.0]]
    lists[column][1] = math.nan
    with pytest.raises(ValueError, match=r"list, point 2: nan"):
        gen.load_list(*lists)
    assert recorded_delays == []  # no line went


def test_a_refused_list_point_of_a_setup_is_named_by_the_library(gen):
    setup = gen.snapshot()
    setup["ListFreq"] = [1e9, 2e9, 3e9]
    setup["ListPow"] = [0.0, math.inf, 0.0]
    setup["ListDwell"] = [1000.0] * 3
    with pytest.raises(zq5082.DriverError) as failure:
        gen.apply(setup)
    assert failure.value.code == -10003
    assert "ListPow[1]" in failure.value.cause
    assert "ListPow[1]" in str(failure.value)


def test_a_driver_error_names_its_own_call_site_or_none(gen):
    """The error stack skips a code its newest entry holds already: a second
    refusal of the same code, by another function, pushes nothing, and its
    DriverError names that function and no site (not the first one's)."""
    with pytest.raises(zq5082.DriverError) as first:
        gen.set("AlcBw", 9)
    assert first.value.module == "ZQ5082drv" and first.value.line > 0
    with pytest.raises(zq5082.DriverError) as second:
        gen.set("PulmSour", 9)
    assert second.value.code == -10003
    assert second.value.function == "ZQ5082_SetPulmSour"
    assert (second.value.module, second.value.line) == ("", 0)
    assert str(second.value).startswith("ZQ5082_SetPulmSour")
    assert f"line {first.value.line}" not in str(second.value)
    assert "no entry of its own on the error stack" in str(second.value)


def test_a_subclass_property_of_the_same_name_is_its_own(resource):
    class Mine(zq5082.Generator):
        @property
        def frequency(self):
            return self._frequency

        @frequency.setter
        def frequency(self, value):
            self._frequency = value

    with Mine(resource) as gen:
        gen.frequency = "anything"
        assert gen.frequency == "anything"
