"""The instrument's whole setup: every setting the driver's init file carries,
read from the instrument (ZQ5082_ReadSettings), sent to it
(ZQ5082_ApplySettings) or compared with a saved file or a dict.

Values are in the units of `SETTING_UNITS` (Hz, dBm, dB, ns, %, rad; keyword
settings as their index in the driver's table); the three lists are Python
lists of their points."""
import collections
import contextlib
import ctypes
import math
import os
import warnings

from ._library import library
from ._settings import SETTINGS

LIST_POINTS = 1601

Row = collections.namedtuple("Row", "name table offset type unit decimals read applied whole")
ROWS = tuple(Row(*r) for r in SETTINGS)
_BY_NAME = {r.name: r for r in ROWS}

SETTING_UNITS = {r.name: r.unit for r in ROWS}

Difference = collections.namedtuple("Difference", "name expected actual unit")
Difference.__doc__ = "A setting that differs: what the file or dict holds, what the instrument holds, the unit."

_SCALARS = {"double": ctypes.c_double, "int32": ctypes.c_int32, "uint16": ctypes.c_uint16}
_BYTES = {"double": 8, "int32": 4, "uint16": 2, "list": 8 * LIST_POINTS}


class SettingsFileError(ValueError):
    """An init file that does not read whole (another file, cut short,
    re-encoded) or cannot be opened: nothing was sent or compared."""

    def __init__(self, path, code, line):
        self.path = path
        self.code = code
        self.line = line
        if code == -10024:
            why = f"not a whole init file: reading stopped at line {line}"
        elif code == -10025:
            why = "the file is larger than an init file can be"
        else:
            why = f"cannot open the file ({code})"
        super().__init__(f"{path}: {why}")


class FileVersionWarning(UserWarning):
    """An init file of an older or a newer driver version, applied or
    compared as far as both versions know it: the message names the settings
    an older driver's file does not hold (they were left as they were) or the
    lines of a newer driver's this one does not understand (left out)."""


class InstrumentError(RuntimeError):
    """The instrument queued errors after what was sent to it; `entries`
    holds them as the instrument wrote them ('-222,"Data out of range"')."""

    def __init__(self, entries):
        self.entries = list(entries)
        super().__init__("the instrument reported: " + "; ".join(self.entries))


# The name the settings API gave the same exception first.
InstrumentErrors = InstrumentError


def _slot(row):
    base = ctypes.addressof(ctypes.c_char.in_dll(library().c, row.table))
    if row.type == "list":
        return (ctypes.c_double * LIST_POINTS).from_address(base + row.offset)
    return _SCALARS[row.type].from_address(base + row.offset)


def _read_store(rows):
    out = {}
    for row in rows:
        slot = _slot(row)
        if row.type == "list":
            points = []
            for value in slot:
                if math.isnan(value):
                    break
                points.append(value)
            out[row.name] = points
        else:
            out[row.name] = slot.value
    return out


def _write_store(values):
    for name, value in values.items():
        row = _BY_NAME.get(name)
        if row is None:
            raise KeyError(f"no setting {name!r} (zq5082.SETTING_UNITS lists them)")
        slot = _slot(row)
        if row.type == "list":
            points = [float(x) for x in value]
            if len(points) > LIST_POINTS:
                raise ValueError(f"{name}: a list holds at most {LIST_POINTS} points")
            for i in range(LIST_POINTS):
                slot[i] = points[i] if i < len(points) else math.nan
        elif row.type == "double":
            slot.value = float(value)
        else:
            slot.value = int(value)


@contextlib.contextmanager
def _kept_store():
    """The store's settings as they stand, put back afterwards: a diff loads
    its file into the store only to read it, and leaves none of the file's
    values behind (a later snapshot would save the settings the instrument
    cannot report with the file's values, as though the instrument held them)."""
    lib = library().c
    lib.ZQ5082_LockSharedData()
    try:
        kept = [(ctypes.addressof(_slot(row)), ctypes.string_at(ctypes.addressof(_slot(row)), _BYTES[row.type]))
                for row in ROWS]
    finally:
        lib.ZQ5082_UnlockSharedData()
    try:
        yield
    finally:
        lib.ZQ5082_LockSharedData()
        try:
            for address, data in kept:
                ctypes.memmove(address, data, len(data))
        finally:
            lib.ZQ5082_UnlockSharedData()


def _call(name, *args):
    from . import _function

    return _function(name)(*args)


def _handle(gen):
    if gen.handle is None:
        raise ValueError("the instrument's setup needs a generator opened by its resource name")
    return ctypes.c_ulong(gen.handle)


def _check(function, result, gen=None, mark=None, cause_before=None):
    from . import _check as check  # the package's DriverError, with the error stack's site

    return check(function, result, handle=gen.handle if gen is not None else None, mark=mark,
                 cause_before=cause_before)


def _cause(gen):
    from . import _failure_cause

    return _failure_cause(gen.handle)


def _mark():
    from . import _stack_mark

    return _stack_mark()


_NOTE_PREFIX = "init file: "


def _load_file(path):
    line = ctypes.c_long()
    result = _call("ZQ5082_LoadInitFileWhole", ctypes.c_ulong(0), ctypes.c_char_p(os.fsencode(path)),
                   ctypes.byref(line))
    if result != 0:
        raise SettingsFileError(os.fspath(path), result, line.value)
    if line.value:
        # Another driver version's file, read as far as both versions know it:
        # the loader's note says what was left.
        from . import _failure_cause

        note = _failure_cause(0, "utf-8")  # its labels converted from the file's code page 936
        if note.startswith(_NOTE_PREFIX):
            note = note[len(_NOTE_PREFIX):]
        warnings.warn(f"{os.fsdecode(path)}: {note or 'a file of another driver version'}", FileVersionWarning,
                      stacklevel=4)


def _read_instrument(gen):
    failed = ctypes.c_long()
    mark = _mark()
    _check("ZQ5082_ReadSettings", _call("ZQ5082_ReadSettings", _handle(gen), ctypes.byref(failed)), gen, mark)


def _errors(gen):
    entries = []
    for _ in range(100):  # the queue is bounded; this ends even if it never empties
        line = gen.call("QurSystErr")
        if not line or line.startswith(("0,", "+0,")):
            break
        entries.append(line)
    return entries


def snapshot(gen):
    _read_instrument(gen)
    return _read_store(r for r in ROWS if r.read)


def apply(gen, setup):
    if isinstance(setup, dict):
        unknown = [name for name in setup if name not in _BY_NAME]
        if unknown:
            raise KeyError(f"no setting {unknown[0]!r} (zq5082.SETTING_UNITS lists them)")
        # What the dict leaves out stays as the instrument has it.
        if any(r.applied and r.name not in setup for r in ROWS):
            _read_instrument(gen)
        _write_store(setup)
    else:
        _load_file(setup)
    _errors(gen)  # only what the apply leaves in the queue counts against it
    failed = ctypes.c_long()
    before = _cause(gen)  # the session's failure cause names a refused list point
    mark = _mark()
    _check("ZQ5082_ApplySettings", _call("ZQ5082_ApplySettings", _handle(gen), ctypes.byref(failed)), gen, mark,
           before)
    entries = _errors(gen)
    if entries:
        raise InstrumentError(entries)


def _same(row, a, b):
    if row.whole:
        return _whole(a) == _whole(b)
    return _digits(a, row.decimals) == _digits(b, row.decimals)


def _whole(x):
    if math.isnan(x):
        return 0
    return max(-2147483648, min(2147483647, math.trunc(x))) if math.isfinite(x) else (
        2147483647 if x > 0 else -2147483648)


def _digits(x, decimals):
    text = format(float(x), f".{decimals}f")
    return text[1:] if text.startswith("-") and not text.strip("-0.") else text


def diff(gen, setup):
    if isinstance(setup, dict):
        expected = dict(setup)
        for name in expected:
            if name not in _BY_NAME or not _BY_NAME[name].read:
                raise KeyError(f"{name!r} is no setting the instrument reports")
    else:
        with _kept_store():
            _load_file(setup)
            expected = _read_store(r for r in ROWS if r.read)
    actual = snapshot(gen)
    out = []
    for row in ROWS:
        if row.name not in expected or not row.read:
            continue
        want, have = expected[row.name], actual[row.name]
        if row.type != "list":
            if not _same(row, want, have):
                out.append(Difference(row.name, want, have, row.unit))
            continue
        want, have = list(want), list(have)
        if len(want) != len(have):
            out.append(Difference(row.name + " points", len(want), len(have), ""))
        for i, (w, h) in enumerate(zip(want, have)):
            if not _same(row, w, h):
                out.append(Difference(f"{row.name}[{i + 1}]", w, h, row.unit))
    return out
