"""zq5082._docs: docstrings and purposes from the driver's rows (INFO)."""
import pytest

from zq5082 import _docs
from zq5082._functions import FUNCTIONS, INFO


def test_every_function_has_an_entry_with_a_description():
    assert set(INFO) == set(FUNCTIONS)
    for name, entry in INFO.items():
        assert entry["description"].strip(), name


@pytest.mark.parametrize("name, expected", [
    # a real triple: unit, range and default from the slot's row
    ("SetFreqCw", ["CW output frequency.", "Range: 9000 to 6000000000 Hz", "Default: 1000000000 Hz."]),
    # the query says the same of its slot; the prefix and a bare stem are taken
    ("ZQ5082_QurPowLev", ["Output power level.", "Range: -127 to 25 dBm", "Default: -127 dBm."]),
    ("PowLev", ["Output power level."]),
    # a switch: its texts, no range
    ("SetOutpStat", ["RF output on or off.", 'Values: 0 "OFF", 1 "ON".', 'Default: 0 "OFF".']),
    # a choice that starts on its second value
    ("SetAlcBwAuto", ['Values: 0 "OFF", 1 "ON".', 'Default: 1 "ON".']),
    # an action: its own description and nothing else
    ("ExecPowSear", ["Runs one power search now."]),
])
def test_describe(name, expected):
    text = _docs.describe(name)
    for part in expected:
        assert part in text
    if name == "ExecPowSear":
        assert text == "Runs one power search now."
    if name == "SetOutpStat":
        assert "Range" not in text


def test_info_carries_the_rows_numbers_and_names():
    assert INFO["SetFreqCw"]["lower"] == 9000.0 and INFO["SetFreqCw"]["upper"] == 6e9
    assert INFO["SetFreqCw"]["default"] == 1e9 and INFO["SetFreqCw"]["unit"] == "Hz"
    assert INFO["SetFreqCw"]["friendly"] == "frequency"
    assert INFO["SetOutpStat"]["texts"] == ["OFF", "ON"]
    # keys absent where they do not apply
    assert "texts" not in INFO["SetFreqCw"] and "unit" not in INFO["SetOutpStat"]
    assert set(INFO["ExecPowSear"]) == {"description"}


def test_purpose_is_the_description_and_empty_for_an_unknown_name():
    assert _docs.purpose("SetFreqCw") == "CW output frequency"
    assert _docs.purpose("ZQ5082_SetFreqCw") == "CW output frequency"
    for unknown in ("NoSuchFunction", "", None, 5):
        assert _docs.purpose(unknown) == ""


def test_describe_refuses_an_unknown_name_by_name():
    with pytest.raises(KeyError, match="NoSuchFunction"):
        _docs.describe("NoSuchFunction")
