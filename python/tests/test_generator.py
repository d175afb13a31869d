"""The zq5082 package against zq5082-sim: open, set and read back, lists,
errors, settings files, discovery.

Run with ZQ5082_LIBRARY (the built library) and ZQ5082_SIM (the built
simulator) set; `make test` does.
"""
import ctypes
import math
import os

import pytest

import zq5082
from zq5082._library import library

pytestmark = pytest.mark.usefixtures("recorded_delays")


def test_properties_set_and_read_back(gen):
    gen.frequency = 2.5e9
    gen.power = -10.25
    gen.rf_on = True
    assert gen.frequency == 2.5e9
    assert gen.power == -10.25
    assert gen.rf_on is True
    gen.rf_on = False
    assert gen.rf_on is False


@pytest.mark.parametrize("stem, value", [("FreqCw", 1.25e9), ("PowLev", -20.0), ("SwpsDots", 101),
                                         ("AlcBw", 2), ("Ese", 36), ("StatOperEnab", 256)])
def test_every_function_by_its_stem(gen, stem, value):
    gen.set(stem, value)
    assert gen.get(stem) == value
    assert gen.call("QurSystErr" if "QurSystErr" in zq5082.FUNCTIONS else "QurIdn")


def test_a_pair_and_the_names_without_a_set_or_exec_word(gen):
    gen.execute("ExecUcomPreset")
    gen.call("SetUcomPair", 1e9, -3.5)
    assert gen.get("UcomPoints") == 1
    gen.set("SystSecKb", 1)
    gen.execute("SystPsaveRun")
    assert gen.call("QurSystErr") == '0,"No error"'


def test_every_command_function_is_listed():
    assert "SetFreqCw" in zq5082.FUNCTIONS
    assert zq5082.FUNCTIONS["SetListSwepPointNum"] == ("set", "ushort", False, None)
    for name, (role, vtype, handle, forwarder) in zq5082.FUNCTIONS.items():
        assert getattr(library().api, "ZQ5082_" + name)
        if forwarder:
            assert getattr(library().c, forwarder)


def test_every_function_is_called_as_its_adapter_says():
    from zq5082._functions import CALLS
    assert set(CALLS) == set(zq5082.FUNCTIONS)
    assert CALLS["SetFreqCw"] == (("c_double",), None)
    assert CALLS["QurPowAtt"] == ((), "c_long")
    assert CALLS["SetUcomPair"] == (("c_double", "c_double"), None)
    assert CALLS["QurSystLanDns"] == ((), "text")
    assert CALLS["SetSystLanDns"] == (("c_char_p",), None)
    assert CALLS["SetListSwepPara"] == (("lists",), None)


def test_a_wrong_number_of_values_is_refused(gen):
    with pytest.raises(TypeError, match="SetPowLev takes 1 value, not 2"):
        gen.call("SetPowLev", 1, 2)


def test_a_clamped_value_is_stored_at_its_limit(gen):
    with pytest.warns(zq5082.ClampWarning, match="6e\\+09 Hz was sent"):
        gen.frequency = 7e9
    assert gen.frequency == 6e9


def test_list_of_1601_points_goes_up_and_comes_back(gen, recorded_delays):
    n = zq5082.LIST_POINTS
    freqs = [9000.0 + 3.7e6 * i for i in range(n)]
    powers = [-100.0 + 0.075 * i for i in range(n)]
    dwells = [1000.0 + 997.0 * i for i in range(n)]
    gen.load_list(freqs, powers, dwells)
    assert recorded_delays == [1.0, 1.0, 1.0]
    back = gen.read_list()
    assert [len(x) for x in back] == [n, n, n]
    for sent, got, resolution in zip((freqs, powers, dwells), back, (0.0005, 0.0005, 0.5)):
        assert all(math.isclose(a, b, abs_tol=resolution) for a, b in zip(sent, got))


def test_load_list_takes_numpy_arrays(gen):
    np = pytest.importorskip("numpy")
    gen.load_list(np.array([1e9, 2e9]), np.array([0.0, -1.0]), np.array([1000.0, 2000.0]))
    freqs, powers, dwells = gen.read_list()
    assert freqs == [1e9, 2e9]


@pytest.mark.parametrize("freqs, powers, dwells", [([1e9], [0.0], [1000.0]), ([1e9, 2e9], [0.0], [1.0, 2.0]),
                                                   ([1.0] * 1602, [0.0] * 1602, [1000.0] * 1602)])
def test_bad_lists_are_refused_before_anything_is_sent(gen, freqs, powers, dwells, recorded_delays):
    with pytest.raises(ValueError):
        gen.load_list(freqs, powers, dwells)
    assert recorded_delays == []


def test_a_failure_raises_with_code_text_and_site(gen):
    with pytest.raises(zq5082.DriverError) as failure:
        gen.set("AlcBw", 9)  # four bandwidths: 0 to 3
    assert failure.value.code == -10003
    assert failure.value.text == "The Boolean|Enum parameter is wrong"
    assert failure.value.module == "ZQ5082drv"
    assert failure.value.line > 0


def test_a_bad_resource_raises():
    with pytest.raises(zq5082.DriverError) as failure:
        zq5082.Generator("TCPIP0::127.0.0.1::1::SOCKET")
    assert failure.value.code < 0
    assert failure.value.text


def test_settings_saved_and_loaded(gen, tmp_path):
    path = str(tmp_path / "bench.ini")
    gen.frequency = 3.5e9
    gen.save_settings(path)
    gen.frequency = 1e9
    zq5082.load_settings(path)
    # The CW frequency is the first value of the store; loading reaches the store only.
    stored = ctypes.c_double.in_dll(library().c, "zq5082Number").value
    assert stored == 3.5e9
    assert gen.frequency == 1e9
    zq5082.create_settings(path)
    assert ctypes.c_double.in_dll(library().c, "zq5082Number").value == 1e9
    with pytest.raises(zq5082.DriverError):
        zq5082.load_settings(str(tmp_path / "missing" / "none.ini"))


def test_discover_lan_finds_the_simulator_and_drives_it(resource):
    if not hasattr(library().api, "SearchSignalGenTcp"):
        pytest.skip("discovery is not in this library")
    port = int(resource.split("::")[2])
    with zq5082.discover_lan("127.0.0.1", port) as found:
        found.frequency = 4e9
        assert found.frequency == 4e9
        assert "ZQ5082K" in found.idn()


def test_the_readme_examples_run(capsys):
    readme = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")
    import re
    with open(readme, encoding="utf-8") as f:
        blocks = re.findall(r"^```python\n(.*?)^```", f.read(), re.S | re.M)
    assert blocks
    for block in blocks:
        exec(compile(block, "README.md", "exec"), {})
    out = capsys.readouterr().out
    assert "-10003 The Boolean|Enum parameter is wrong ZQ5082drv" in out
