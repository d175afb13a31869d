"""Opening as instrument programmers expect (reset, identity check), raw SCPI
through ZQ5082_SendScpi, names the user may misspell, and a ZQ5082_TIMEOUT
that does not read."""
import inspect
import os
import subprocess
import sys

import pytest

import zq5082

pytestmark = pytest.mark.usefixtures("recorded_delays")


def test_reset_resets_the_instrument_and_waits_for_it(resource, recorded_delays):
    with zq5082.Generator(resource) as before:
        before.frequency = 2.5e9
        before.rf_on = True
    with zq5082.Generator(resource, reset=True) as gen:
        assert recorded_delays == [7.0]  # *RST and its wait
        assert gen.frequency == 1e9  # the instrument's own default
        assert gen.rf_on is False
        default_power = gen.power
        gen.power = default_power + 5
        gen.reset()
        assert recorded_delays == [7.0, 7.0]
        assert gen.power == default_power


def test_without_reset_nothing_is_sent_at_open(resource, recorded_delays):
    with zq5082.Generator(resource) as before:
        before.frequency = 2.5e9
    with zq5082.Generator(resource) as gen:
        assert recorded_delays == []
        assert gen.frequency == 2.5e9


def test_id_query_takes_a_zq5082(resource):
    with zq5082.Generator(resource, id_query=True) as gen:
        assert gen.identity().model == "ZQ5082K"


def test_id_query_refuses_another_instrument_and_closes_it():
    with zq5082.simulator("--idn", "ACME,SG100,1,1.0") as other:
        with pytest.raises(zq5082.DriverError) as failure:
            zq5082.Generator(other, id_query=True)
        assert failure.value.function == "ZQ5082_QurIdn"
        assert "ACME,SG100" in failure.value.cause
        assert "no ZQ5082" in str(failure.value)
        with zq5082.Generator(other) as gen:  # it opens without the check
            assert gen.identity().manufacturer == "ACME"


@pytest.mark.parametrize("flag", [2, "yes", None])
def test_the_flags_take_true_or_false(resource, flag):
    with pytest.raises(TypeError):
        zq5082.Generator(resource, reset=flag)
    with pytest.raises(TypeError):
        zq5082.Generator(resource, id_query=flag)


def test_write_and_query_go_through_send_scpi(gen):
    gen.write(":FREQ:CW 2.25GHZ")
    assert gen.frequency == 2.25e9
    assert "ZQ5082K" in gen.query("*IDN?")
    assert gen.query(":FREQ:CW?;:OUTP?").count("\n") in (0, 1)
    with pytest.raises(TypeError):
        gen.write(42)
    with pytest.raises(ValueError):
        gen.query("*IDN?", size=1)


def test_write_and_query_of_a_closed_generator_are_refused(resource):
    gen = zq5082.Generator(resource)
    gen.close()
    with pytest.raises(ValueError, match="closed"):
        gen.query("*IDN?")
    with pytest.raises(ValueError, match="closed"):
        gen.reset()


@pytest.mark.parametrize("name, near", [("Bogus", None), ("FreqCww", "FreqCw"), ("freqcw", "FreqCw"),
                                        ("frequncy", "frequency"), ("PowLevel", "PowLev")])
def test_an_unknown_name_suggests_the_nearest(gen, name, near):
    with pytest.raises(KeyError) as failure:
        gen.get(name)
    text = str(failure.value)
    assert repr(name) in text
    if near:
        assert f"did you mean {near!r}" in text or f"{near!r}" in text
    with pytest.raises(KeyError):
        gen.set(name, 1)


def test_a_property_name_is_a_stem_too(gen):
    gen.set("frequency", 1.5e9)
    assert gen.get("frequency") == 1.5e9


def test_the_constructor_docstring_covers_every_argument():
    doc = zq5082.Generator.__init__.__doc__
    for name in inspect.signature(zq5082.Generator.__init__).parameters:
        if name not in ("self",) and not name.startswith("_"):
            assert f"{name}:" in doc, name
    assert "tmpResetIntrStat" in doc and "store" in doc


TIMEOUT_CHILD = r"""
import sys, zq5082
with zq5082.Generator(sys.argv[1]) as gen:
    print(zq5082._failure_cause(gen.handle))
    print(gen.frequency)
"""


@pytest.mark.parametrize("value, refused", [("500ms", True), ("soon", True), ("0", True), ("500", False)])
def test_a_timeout_that_does_not_read_is_said(resource, value, refused):
    env = dict(os.environ, ZQ5082_TIMEOUT=value)
    done = subprocess.run([sys.executable, "-c", TIMEOUT_CHILD, resource], env=env, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    said = f"ZQ5082_TIMEOUT='{value}' is no time-out in ms from 1 to 3600000; sessions keep 30000 ms"
    cause = done.stdout.splitlines()[0]
    if refused:
        assert done.stderr.count(said) == 1, done.stderr
        assert said in cause
    else:
        assert "ZQ5082_TIMEOUT" not in done.stderr
        assert cause == ""
