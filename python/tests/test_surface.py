"""The package's surface: its namespace, version, the typo guard, repr,
identity, and the instrument's error queue as exceptions."""
import ctypes
import os
import re

import pytest

import zq5082

pytestmark = pytest.mark.usefixtures("recorded_delays")
def test_namespace_holds_no_helper_modules():
    names = dir(zq5082)
    for helper in ("ctypes", "os", "subprocess", "shutil", "tempfile", "threading", "contextlib"):
        assert helper not in names and "_" + helper not in names
    # dir() shows the package's own names alone, each of them there to use.
    assert names == sorted(zq5082.__all__)
    assert all(hasattr(zq5082, name) for name in names)
    assert not [n for n in names if n.startswith("_") and n != "__version__"]


def test_version_is_the_projects():
    cmake = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "CMakeLists.txt")
    if not os.path.exists(cmake):
        pytest.skip("not in the source tree")
    with open(cmake) as f:
        stated = re.search(r"project\(ZQ5082drive VERSION (\S+)", f.read()).group(1)
    assert zq5082.__version__ == stated
    with open(os.path.join(os.path.dirname(__file__), os.pardir, "pyproject.toml")) as f:
        assert f'version = "{stated}"' in f.read()
    with open(os.path.join(os.path.dirname(__file__), os.pardir, "_build", "zq5082_build.py")) as f:
        assert f'VERSION = "{stated}"' in f.read()


def test_misspelt_property_is_refused_with_the_nearest_name(gen):
    with pytest.raises(AttributeError, match="did you mean 'frequency'"):
        gen.frequncy = 1e9
    assert not hasattr(gen, "frequncy")
    gen.frequency = 1e9  # the real one still works
    assert gen.frequency == 1e9


def test_repr_names_the_resource(resource):
    g = zq5082.Generator(resource)
    assert repr(g) == f"<zq5082.Generator {resource!r} open>"
    g.close()
    assert repr(g).endswith("closed>")


def test_identity_has_four_fields_without_quotes(gen):
    who = gen.identity()
    assert who.model == "ZQ5082K"
    assert all('"' not in field for field in who)
    assert len(who) == 4


def test_errors_drain_the_queue(gen):
    with pytest.warns(zq5082.ClampWarning, match="point 2: 9e"):
        gen.load_list([1e9, 9e9], [-10, 40], [1e6, 1e6])
    entries = gen.errors()
    assert entries and entries[0].startswith("-222")
    assert gen.errors() == []


def test_check_errors_raises_instrument_error(resource):
    with zq5082.Generator(resource, check_errors=True) as g:
        g.execute("SetCls")
        g.power = -10
        with pytest.raises(zq5082.InstrumentError) as raised:
            g.load_list([1e9, 9e9], [-10, 40], [1e6, 1e6])
        assert any(e.startswith("-222") for e in raised.value.entries)
        assert g.errors() == []


def test_old_name_of_the_exception_still_catches():
    assert zq5082.InstrumentErrors is zq5082.InstrumentError


def test_time_properties_say_ns():
    assert "ns" in zq5082.Generator.sweep_dwell.__doc__


def test_a_clamped_value_is_warned_of(gen):
    with pytest.warns(zq5082.ClampWarning, match="40 dBm is above the limit; 25 dBm was sent"):
        gen.power = 40
    assert gen.power == 25
    with pytest.warns(zq5082.ClampWarning, match="7e\\+09 Hz is above the limit; 6e\\+09 Hz was sent"):
        gen.frequency = 7e9


def test_a_value_clamped_by_stem_is_warned_of_in_the_drivers_unit(gen):
    with pytest.warns(zq5082.ClampWarning, match="40 dBm is above the limit; 25 dBm was sent"):
        gen.set("PowLev", 40)
    with pytest.warns(zq5082.ClampWarning, match="1 ns is below the limit; 1000 ns was sent"):
        gen.call("SetSwpsDwel", 1)
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # within the limits, or a slot without limits: nothing said
        gen.set("PowLev", -10)
        gen.sweep_dwell = 1e-3
        gen.set("Ese", 36)  # a single value: the slot after it is not its limit
    assert zq5082._limits("Ese") is None and zq5082._limits("PowLev") == (-127.0, 25.0)


def test_a_failed_open_says_why():
    import socket
    closed = socket.socket()
    closed.bind(("127.0.0.1", 0))  # bound, not listening: a connect is refused
    port = closed.getsockname()[1]
    try:
        with pytest.raises(zq5082.DriverError) as raised:
            zq5082.Generator(f"TCPIP0::127.0.0.1::{port}::SOCKET")
    finally:
        closed.close()
    assert f"connection refused: nothing listens at 127.0.0.1:{port}" in raised.value.cause
    assert "cause: " in str(raised.value)
    with pytest.raises(zq5082.DriverError) as raised:
        zq5082.Generator("TCPIP0::nonexistent.invalid::5025::SOCKET")
    assert "host not found" in raised.value.cause


def test_a_refused_value_names_the_accepted_range(gen):
    # The package refuses a NaN before the library sees it; the library's own refusal, as a C caller meets it.
    fn = zq5082._function("ZQ5082_SetFreqCw")
    result = fn(ctypes.c_ulong(gen.handle), ctypes.c_double(float("nan")))
    with pytest.raises(zq5082.DriverError) as raised:
        zq5082._check("ZQ5082_SetFreqCw", result, handle=gen.handle)
    assert raised.value.limits == (9000.0, 6e9)
    assert "accepted from 9000 to 6e+09" in str(raised.value)


# Properties are in SI units; get/set by stem keep the driver's own.
SI_CASES = [
    # property, value set, stem, what the driver holds
    ("pulse_width", 1e-6, "PulmWid", 1000),
    ("pulse_period", 2.5e-5, "PulmPer", 25000),
    ("sweep_dwell", 0.002, "SwpsDwel", 2e6),
    ("frequency", 2.5e9, "FreqCw", 2.5e9),
    ("power", -12.5, "PowLev", -12.5),
]


@pytest.mark.parametrize("prop, value, stem, held", SI_CASES)
def test_properties_are_in_si_units(gen, prop, value, stem, held):
    setattr(gen, prop, value)
    assert gen.get(stem) == pytest.approx(held)
    assert getattr(gen, prop) == pytest.approx(value)


def test_a_time_property_documents_its_conversion():
    doc = zq5082.Generator.pulse_width.__doc__
    assert "seconds" in doc and "ns" in doc
    assert "Hz" in zq5082.Generator.frequency.__doc__


def test_a_time_property_gives_its_range_and_default_in_seconds():
    doc = zq5082.Generator.pulse_delay.__doc__
    assert "Range: -60 to 60 s;" in doc
    assert "Default: 0 s." in doc


def test_a_clamped_time_is_warned_of_in_seconds(gen):
    with pytest.warns(zq5082.ClampWarning, match=r" s is above the limit; .* s was sent"):
        gen.pulse_width = 1e6


@pytest.mark.parametrize("stem, value, accepted", [
    ("AlcBw", 9, '0 to 3: 0 "100Hz", 1 "1kHz", 2 "10kHz", 3 "100kHz"'),
    ("PulmSour", 5, '0 to 1: 0 "INT", 1 "EXT"'),
])
def test_a_refused_choice_names_what_it_takes(gen, stem, value, accepted):
    with pytest.raises(zq5082.DriverError) as raised:
        gen.set(stem, value)
    assert raised.value.accepted == accepted
    assert "accepted: " + accepted in str(raised.value)
    assert raised.value.purpose and raised.value.purpose in str(raised.value)


def test_every_property_docstring_gives_unit_range_and_default():
    for name in zq5082._PROPERTIES:
        doc = getattr(zq5082.Generator, name).__doc__
        assert "Default: " in doc, name
        assert "Range: " in doc or "Values: " in doc, name
        # a unit in words, or True/False for a switch, or a count (no unit)
        assert ("In " in doc or "True or False" in doc or name == "sweep_points"), name
    assert "True or False (default False)." in zq5082.Generator.rf_on.__doc__


def test_a_refused_value_names_the_function(gen):
    with pytest.raises(zq5082.DriverError) as raised:
        gen.set("AlcBw", 9)
    assert raised.value.function == "ZQ5082_SetAlcBw"
    assert raised.value.code == -10003
    assert "ZQ5082_SetAlcBw" in str(raised.value)
    if raised.value.purpose:
        assert raised.value.purpose in str(raised.value)
