"""The instrument's whole setup against two simulators: snapshot, apply, diff,
and the files they refuse."""
import ctypes
import os
import re
import warnings

import pytest

import zq5082
from zq5082._library import library


SPREAD = (
    ":FREQ 2.5GHz;:POW -12.34;:POW:ATT:AUTO OFF;:POW:ATT 30;:SWE:POIN 101;:LIST:MAN 50",
    ":LIST:FREQ 1GHz,2GHz,3GHz;:LIST:POW 0,-1,-2.5;:LIST:DWEL 1us,2us,3us;:FREQ:MODE LIST",
    ":AM:DEPT 45;:AM:STAT ON;:FM:DEV 2.5MHz;:PULM:INT:PER 5000ns;:ROSC:SOUR EXT;*ESE 36",
)


pytestmark = pytest.mark.usefixtures("recorded_delays")


@pytest.fixture
def pair():
    with zq5082.simulator() as a, zq5082.simulator() as b:
        with zq5082.Generator(a) as first, zq5082.Generator(b) as second:
            yield first, second


def send(gen, command):
    reply = ctypes.create_string_buffer(4096)
    fn = library().api.ZQ5082_SendScpi
    fn.restype = ctypes.c_long
    assert fn(ctypes.c_ulong(gen.handle), command.encode(), reply, ctypes.c_ulong(len(reply))) == 0
    return reply.value.decode()


def configured(gen):
    for line in SPREAD:
        send(gen, line)
    assert send(gen, ":SYST:ERR?") == '0,"No error"'


def test_a_file_snapshot_applied_to_a_fresh_generator_reads_the_same(pair, tmp_path, recorded_delays):
    first, second = pair
    configured(first)
    path = tmp_path / "bench.ini"
    setup = first.snapshot()
    assert setup["FreqCw"] == 2.5e9 and setup["ListFreq"] == [1e9, 2e9, 3e9] and setup["SwpManDot"] == 50
    zq5082.save_settings(os.fspath(path))  # the store as the snapshot left it
    assert second.diff(path)
    second.apply(path)
    assert recorded_delays == [1.0, 1.0, 1.0]
    assert second.diff(path) == []
    assert second.diff(setup) == []
    send(second, ":POW -5")
    assert second.diff(path) == [zq5082.Difference("PowLev", -12.34, -5.0, "dBm")]


def test_a_diff_leaves_none_of_its_files_values_behind(pair, tmp_path):
    first, _ = pair
    path = tmp_path / "paired.ini"
    first.snapshot()
    zq5082.save_settings(os.fspath(path))
    pair_line = "校准频率(Hz) 0.000000".encode("gbk")
    text = path.read_bytes()
    assert pair_line in text
    path.write_bytes(text.replace(pair_line, "校准频率(Hz) 1234567.000000".encode("gbk")))
    # The flatness pair cannot be read back, so it is no difference; nor may it
    # stay in the store for the next snapshot to save as the instrument's.
    assert first.diff(path) == []
    after = tmp_path / "after.ini"
    first.snapshot()
    zq5082.save_settings(os.fspath(after))
    assert pair_line in after.read_bytes()


def test_a_dict_is_applied_and_what_it_leaves_out_stays(pair):
    first, second = pair
    configured(first)
    setup = first.snapshot()
    second.apply(setup)
    assert second.diff(setup) == []
    second.apply({"PowLev": -7.5, "ListFreq": [1e9, 1.5e9], "ListPow": [0, 0], "ListDwell": [1000, 1000]})
    assert second.diff(setup) == [
        zq5082.Difference("PowLev", -12.34, -7.5, "dBm"),
        zq5082.Difference("ListFreq points", 3, 2, ""),
        zq5082.Difference("ListFreq[2]", 2e9, 1.5e9, "Hz"),
        zq5082.Difference("ListPow points", 3, 2, ""),
        zq5082.Difference("ListPow[2]", -1.0, 0.0, "dBm"),
        zq5082.Difference("ListDwell points", 3, 2, ""),
        zq5082.Difference("ListDwell[2]", 2000.0, 1000.0, "ns"),
    ]
    with pytest.raises(KeyError):
        second.apply({"NoSuchSetting": 1})


def test_digits_beyond_the_instruments_are_no_difference(pair):
    first, _ = pair
    send(first, ":POW -12.344")
    assert first.diff({"PowLev": -12.34}) == []
    assert first.diff({"PowLev": -12.35})
    assert first.snapshot()["PowLev"] == pytest.approx(-12.344)


def test_refused_files_send_nothing(pair, tmp_path):
    first, second = pair
    configured(first)
    good = tmp_path / "good.ini"
    first.snapshot()
    zq5082.save_settings(os.fspath(good))
    saved = good.read_bytes()
    cases = {
        "garbage": (b"hello\n", 1),
        "truncated": (saved[: len(saved) // 2], None),
        "re-encoded twice": (saved.decode("latin-1").encode("utf-8"), 2),
    }
    for name, (content, line) in cases.items():
        path = tmp_path / (name + ".ini")
        path.write_bytes(content)
        for action in (second.apply, second.diff):
            with pytest.raises(zq5082.SettingsFileError) as refused:
                action(path)
            assert refused.value.code == -10024, name
            assert refused.value.line == line if line else refused.value.line > 1000, name
    with pytest.raises(zq5082.SettingsFileError) as refused:
        second.apply(tmp_path)
    assert refused.value.code == -10019
    assert send(second, ":FREQ?") == "+1.00000000000E+09", "nothing was sent"
    utf8 = tmp_path / "utf8.ini"
    utf8.write_bytes(saved.decode("gbk").encode("utf-8"))
    second.apply(utf8)
    assert second.diff(good) == []


def test_instrument_errors_during_apply_are_raised(pair):
    first, _ = pair
    setup = first.snapshot()
    setup["SwpManDot"] = 50  # beyond the sweep's 2 points
    with pytest.raises(zq5082.InstrumentErrors) as raised:
        first.apply(setup)
    assert raised.value.entries[0].startswith("-222")


def test_a_file_of_another_driver_version_is_applied_with_a_warning_naming_what_was_left(pair, tmp_path):
    first, second = pair
    send(first, ":POW -7.5")
    path = tmp_path / "this.ini"
    first.snapshot()
    zq5082.save_settings(os.fspath(path))
    lines = path.read_bytes().split(b"\n")
    end = lines.index(b"init file end")
    last_setting = end - 2  # the line before the blank line before the end
    # PowAlcSearOther is the last setting until settings are appended after it
    # (the rehearsal's): then the note names one of those.
    alc_last = lines[last_setting].startswith("功率搜索设置 ".encode("gbk"))
    left = "PowAlcSearOther" if alc_last else "[A-Za-z]+"
    older = tmp_path / "older.ini"
    older.write_bytes(b"\n".join(lines[:last_setting] + lines[last_setting + 1:]))
    newer = tmp_path / "newer.ini"
    newer.write_bytes(b"\n".join(lines[:end - 1] + ["新的设置(Hz) 5.000000".encode("gbk")] + lines[end - 1:]))
    cases = (
        (older, f"^{re.escape(str(older))}: a file of an older driver: not in it, left as they were: {left}$"),
        (newer, f"^{re.escape(str(newer))}: a file of a newer driver: not understood, left out: "
                f"line {end} \\(新的设置\\(Hz\\)\\)$"),
    )
    for file, words in cases:
        send(second, ":POW -20")
        for action in (second.apply, second.diff):
            with pytest.warns(zq5082.FileVersionWarning, match=words) as warned:
                action(file)
            assert len(warned) == 1, (file, action)
            assert warned[0].filename == __file__, "the warning points at the caller"
        assert send(second, ":POW?") == "-7.50000000000E+00", "what both versions know is applied"
    # A file of this version, after the others' notes: no warning.
    with warnings.catch_warnings():
        warnings.simplefilter("error", zq5082.FileVersionWarning)
        second.apply(path)
        assert second.diff(path) == []
