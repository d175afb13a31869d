"""Drive ZQ5082 signal generators from Python, through the ZQ5082drive library.

    import zq5082
    with zq5082.Generator("TCPIP0::192.168.1.100::5025::SOCKET") as gen:
        gen.frequency = 2.5e9          # ZQ5082_SetFreqCw
        gen.power = -10                # ZQ5082_SetPowLev
        gen.rf_on = True
        print(gen.get("FreqCw"))       # any command function by its stem
        gen.set("PowLev", -20)

The properties are in SI units: hertz, dBm, dB, seconds (the driver keeps
times in ns: `gen.pulse_width = 1e-6` sends 1000 ns), percent and radians;
each property's docstring gives its unit, range and default. `get`, `set`,
`call` and `load_list` keep the driver's own units (Hz, dBm, ns).

Every command function of the driver is reachable by its name or stem
(`FUNCTIONS` lists them). A failure raises `DriverError` with the driver's
result code, its text and where the error stack recorded it.

Threads: a `Generator` may be shared between threads (its calls run one after
another), and generators in different threads run at the same time; the
driver releases Python's lock while it talks to an instrument.
"""
import contextlib as _contextlib
import difflib as _difflib
import numbers as _numbers
import operator as _operator
import warnings as _warnings
from collections import namedtuple as _namedtuple
import ctypes as _ctypes
import os as _os
import shutil as _shutil
import subprocess as _subprocess
import tempfile as _tempfile
import threading as _threading

from . import _setup
from ._functions import CALLS, FUNCTIONS
from ._library import library
from ._setup import SETTING_UNITS, Difference, FileVersionWarning, InstrumentError, InstrumentErrors, SettingsFileError

try:  # the descriptions of the driver's functions, from its tables
    from ._docs import accepted as _accepted, describe as _describe, purpose as _purpose
except ImportError:  # pragma: no cover - a package built without them
    def _describe(name):
        return name

    def _purpose(name):
        return ""

    def _accepted(name):
        return ""

__all__ = ["DriverError", "Generator", "FUNCTIONS", "discover", "LanInstrument", "discover_lan", "save_settings", "load_settings",
           "create_settings", "simulator", "ReplayError", "LIST_POINTS", "SETTING_UNITS", "Difference",
           "InstrumentError", "InstrumentErrors", "SettingsFileError", "FileVersionWarning", "Identity", "ClampWarning",
           "__version__"]

# The project's version; a test holds it equal to the build's.
__version__ = "0.1.0"


def __dir__():
    """The package's own names: what `__all__` lists, not the helpers it uses."""
    return sorted(__all__)

LIST_POINTS = 1601
_TEXT = "gbk"  # the driver's texts are in code page 936


class DriverError(Exception):
    """A driver function failed: its result code, the driver's text for it, and
    the module and source line the error stack recorded for it; `cause`, for a
    failed open or I/O, what the VISA layer knows of why ("connection refused:
    ..."); `limits`, for a refused value, the setting's (lower, upper);
    `accepted`, for a refused choice, its values in words; `purpose`, what
    the function is for."""

    def __init__(self, function, code, text, module, line, cause="", limits=None, purpose="", accepted=""):
        self.function = function
        self.code = code
        self.text = text
        self.module = module
        self.line = line
        self.cause = cause
        self.limits = limits
        self.purpose = purpose
        self.accepted = accepted
        named = f"{function} ({purpose})" if purpose else function
        where = f"{module}, line {line}" if module else "no entry of its own on the error stack"
        message = f"{named}: {code} {text} ({where})"
        if cause:
            message += f"; cause: {cause}"
        if limits:
            message += f"; accepted from {limits[0]:g} to {limits[1]:g}"
        elif accepted:
            message += f"; accepted: {accepted}"
        super().__init__(message)


def _error_text(code):
    buf = _ctypes.create_string_buffer(256)
    library().c.SmartGetErrorInfo(_ctypes.c_long(code), buf)
    return buf.value.decode(_TEXT, "replace")


_STACK_SIZE = 20  # entries the driver's error stack holds


class _ErrorStack(_ctypes.Structure):
    """The driver's exported error stack (struct errStruct), read in place."""
    _fields_ = [("stackSize", _ctypes.c_int32), ("topIndex", _ctypes.c_int32),
                ("errorOccurStat", _ctypes.c_uint16), ("errorInitStat", _ctypes.c_uint16),
                ("errorType", _ctypes.c_uint16 * _STACK_SIZE), ("errorCode", _ctypes.c_int32 * _STACK_SIZE),
                ("fileName", (_ctypes.c_char * 256) * _STACK_SIZE), ("lineNumber", _ctypes.c_int32 * _STACK_SIZE),
                ("errorCount", _ctypes.c_int32)]


_stack_view = None


def _stack_ready():
    global _stack_view
    if _stack_view is None:
        _stack_view = _ErrorStack.in_dll(library().c, "ErrorStatck")
    return _stack_view


def _stack_mark():
    """Where the error stack stands before a call: a push changes its top or
    its count, so a call that failed and left the mark as it was pushed nothing."""
    view = _stack_view or _stack_ready()
    return view.topIndex, view.errorCount


def _call_open(gen, fn, name, argument):
    """fn(handle, argument) on gen's open session, gen's lock held by the
    caller; a failure raised as DriverError with its own error site."""
    handle = gen._handle
    if handle is None:
        raise ValueError("the instrument is closed")
    mark = _stack_mark()
    result = fn(handle, argument)
    if result:
        _check(name, result, handle=handle, mark=mark)


def _error_site(result, mark=None):
    """Where the error stack recorded `result` for the call that failed: with
    the mark taken before the call, its newest entry when the call pushed one
    of that code, ("", 0) when it pushed none; without a mark (or when another
    thread pushed since), the newest entry with that code. The stack is read
    under the driver's data lock."""
    lib = library().c
    stack = _ctypes.c_char.in_dll(lib, "ErrorStatck")
    code = _ctypes.c_long()
    kind = _ctypes.c_ushort()
    module = _ctypes.create_string_buffer(256)
    line = _ctypes.c_int()
    count = _ctypes.c_long()
    lib.ZQ5082_LockSharedData()
    try:
        if mark is not None:
            if _stack_mark() == mark:
                return "", 0  # this call left nothing on the stack
            lib.GetLastErrorStack(_ctypes.byref(stack), _ctypes.byref(code), _ctypes.byref(kind), module,
                                  _ctypes.byref(line))
            if code.value == result:
                return module.value.decode(_TEXT, "replace"), line.value
        lib.GetErrorCount(_ctypes.byref(stack), _ctypes.byref(count))
        for n in range(1, min(count.value, _STACK_SIZE) + 1):
            if lib.GetAppointErrorStack(_ctypes.byref(stack), _ctypes.c_long(n), _ctypes.byref(code),
                                        _ctypes.byref(kind), module, _ctypes.byref(line)) != 0:
                break
            if code.value == result:
                return module.value.decode(_TEXT, "replace"), line.value
        if mark is not None:
            return "", 0
        lib.GetLastErrorStack(_ctypes.byref(stack), _ctypes.byref(code), _ctypes.byref(kind), module,
                              _ctypes.byref(line))
    finally:
        lib.ZQ5082_UnlockSharedData()
    return module.value.decode(_TEXT, "replace"), line.value


def _failure_cause(handle, encoding=_TEXT):
    """The VISA layer's words for the last failed open of this thread (handle
    0) or the last failed I/O of a session. The init file loader's note on a
    file of another driver version gives its labels in UTF-8."""
    buf = _ctypes.create_string_buffer(512)
    fn = _function("ZQ5082_GetFailureCause")
    if fn(_ctypes.c_ulong(handle or 0), buf, _ctypes.c_long(len(buf))) != 0:
        return ""
    return buf.value.decode(encoding, "replace")


_VISA_ERROR = -0x40000000  # VISA error statuses (0xBFFF....) as a signed 32-bit value and below

# Functions that say in the session's failure cause which value they refused
# (a list point that is no number, a time-out out of range).
_NAMES_REFUSED_VALUE = frozenset({"ZQ5082_ApplySettings", "ZQ5082_SetSessionTimeout"})


def _check(function, result, handle=None, mark=None, cause_before=None):
    """Raises DriverError for a failed call; mark, taken by _stack_mark()
    before the call, ties the error site to this call's own entry. For a
    function that names a refused value in the session's failure cause, the
    cause is shown when it differs from cause_before (read before the call)."""
    if result != 0:
        module, line = _error_site(result, mark)
        cause = ""
        if result <= _VISA_ERROR and (handle is not None or function == "ZQ5082_init"):
            cause = _failure_cause(handle)
        elif result == -10003 and handle is not None and function in _NAMES_REFUSED_VALUE:
            cause = _failure_cause(handle)
            if cause == cause_before:
                cause = ""  # an earlier failure's words, not this one's
        limits = None
        purpose = ""
        if function.startswith("ZQ5082_Set") and result == -10003:
            limits = _limits(function[len("ZQ5082_Set"):])
        accepted = ""
        if result == -10003:  # a refused value: say what the function is for, and what it takes
            purpose = _purpose_of(function)
            if limits is None:
                accepted = _accepted_by(function)
        raise DriverError(function, result, _error_text(result), module, line, cause=cause, limits=limits,
                          purpose=purpose, accepted=accepted)
    return result


def _accepted_by(function):
    name = function[len("ZQ5082_"):] if function.startswith("ZQ5082_") else function
    try:
        return _accepted(name) or ""
    except Exception:  # a courtesy, as the purpose
        return ""


def _purpose_of(function):
    name = function[len("ZQ5082_"):] if function.startswith("ZQ5082_") else function
    try:
        return _purpose(name) or ""
    except Exception:  # a description is a courtesy; the error is what matters
        return ""


# Each function is looked up in the library once: a ctypes function object of
# its own (not the library's shared attribute, whose restype others may set),
# returning long.
_BOUND = {}


def _function(name, stdcall=True, argtypes=None):
    key = (name, stdcall, argtypes)
    fn = _BOUND.get(key)
    if fn is None:
        lib = library()
        fn = (lib.api if stdcall else lib.c)[name]
        fn.restype = _ctypes.c_long
        if argtypes is not None:
            fn.argtypes = argtypes
        _BOUND[key] = fn
    return fn


def _normalise(name):
    """The registry's name of a command function given as "SetFreqCw",
    "ZQ5082_SetFreqCw" or a stem with a role: ("FreqCw", "Set")."""
    if not isinstance(name, str):
        raise TypeError(f"a command function's name is a text, not {type(name).__name__}")
    if name.startswith("ZQ5082_"):
        name = name[len("ZQ5082_"):]
    if name not in FUNCTIONS:
        raise KeyError(_unknown_function(name))
    return name


def _unknown_function(name, role=""):
    """The message for a name the driver does not have, with the nearest ones:
    function names, their stems and the properties' names."""
    stem = name[len(role):] if role and name.startswith(role) else name
    names = set(FUNCTIONS)
    stems = {n[3:] for n in FUNCTIONS if n.startswith(("Set", "Qur"))}
    pool = sorted(names | stems | set(_PROPERTIES))
    near = _difflib.get_close_matches(stem, pool, n=3, cutoff=0.6)
    lowered = {n.lower(): n for n in pool}
    if stem.lower() in lowered and lowered[stem.lower()] not in near:
        near.insert(0, lowered[stem.lower()])
    hint = f"; did you mean {', '.join(repr(n) for n in near[:3])}?" if near else ""
    return f"no command function {name!r}{hint} (zq5082.FUNCTIONS lists them)"


def _encode(text):
    return text.encode(_TEXT) if isinstance(text, str) else bytes(text)


# ---- the values a function takes, checked before anything is sent ----

_SWITCH_WORDS = {"on": 1, "off": 0}


def _switch(value, what):
    """A switch's value: True/False, 0/1 or the texts on/off in any case."""
    if isinstance(value, bool):
        return int(value)
    if type(value).__name__ in ("bool_", "bool") and type(value).__module__ == "numpy":
        return int(bool(value))
    if isinstance(value, str):
        word = _SWITCH_WORDS.get(value.strip().lower())
        if word is None:
            raise ValueError(f"{what}: {value!r} is no switch value (True/False, 0/1 or 'on'/'off')")
        return word
    if isinstance(value, _numbers.Integral):
        if value in (0, 1):
            return int(value)
        raise ValueError(f"{what}: {value!r} is no switch value (True/False, 0/1 or 'on'/'off')")
    raise TypeError(f"{what}: a switch takes True/False, 0/1 or 'on'/'off', not {type(value).__name__}")


def _real(value, what):
    """A real number: refused are texts, booleans, NaN and infinities."""
    if isinstance(value, (bool, str, bytes)) or not isinstance(value, (_numbers.Real,)) and not hasattr(value, "__float__"):
        raise TypeError(f"{what}: a number is wanted, not {type(value).__name__}")
    number = float(value)
    if number != number:
        raise ValueError(f"{what}: NaN is no value to send")
    if number in (_INF, -_INF):
        raise ValueError(f"{what}: {number} is no value to send (a finite number is wanted)")
    return number


_INF = float("inf")

# The integer types' ranges: ctypes would wrap a value beyond them silently.
_INT_RANGES = {t: (0, 2 ** (8 * _ctypes.sizeof(getattr(_ctypes, t))) - 1) if t[2] == "u" else
               (-2 ** (8 * _ctypes.sizeof(getattr(_ctypes, t)) - 1), 2 ** (8 * _ctypes.sizeof(getattr(_ctypes, t)) - 1) - 1)
               for t in ("c_ushort", "c_short", "c_long", "c_ulong", "c_int")}


def _whole(value, ctype, what):
    if isinstance(value, (bool, str, bytes)) or isinstance(value, float):
        raise TypeError(f"{what}: a whole number is wanted, not {type(value).__name__} {value!r}")
    try:
        number = _operator.index(value)
    except TypeError:
        raise TypeError(f"{what}: a whole number is wanted, not {type(value).__name__}") from None
    lower, upper = _INT_RANGES[ctype]
    if not lower <= number <= upper:
        raise ValueError(f"{what}: {number} is outside what the function takes ({lower} to {upper})")
    return number


def _argument(name, ctype, value, what=None):
    """A value for the set function `name` as its ctype takes it, checked:
    a switch as _switch() takes it, a real number finite."""
    what = what or "ZQ5082_" + name
    if ctype == "c_char_p":
        if not isinstance(value, (str, bytes)):
            raise TypeError(f"{what}: a text is wanted, not {type(value).__name__}")
        return _ctypes.c_char_p(_encode(value))
    if ctype == "c_double":
        return _ctypes.c_double(_real(value, what))
    if _SWITCHES.get(name):
        return getattr(_ctypes, ctype)(_switch(value, what))
    return getattr(_ctypes, ctype)(_whole(value, ctype, what))


def _switch_table():
    from ._functions import INFO
    return {name: True for name, info in INFO.items() if info.get("switch") and name.startswith("Set")}


_SWITCHES = _switch_table()


class ClampWarning(UserWarning):
    """A value beyond a setting's limits: the driver sent the limit instead.
    For a list sweep's point beyond its list's limits: the list, the point,
    its value, what was sent (the value as given: the driver clamps no list
    point) and the limit the instrument keeps instead."""


_LIMIT_VIEWS = {}


def _limits(stem):
    """(lower, upper) of a setting the store keeps as value, upper, lower; None
    for others. Read when used: a client program may change them."""
    view = _LIMIT_VIEWS.get(stem, False)
    if view is False:
        view = _LIMIT_VIEWS[stem] = _limit_view(stem)
    if view is None:
        return None
    return view[2], view[1]


def _limit_view(stem):
    """The store's (value, upper, lower) of a stem, in place; None for a stem without."""
    from ._functions import INFO
    from ._settings import SETTINGS
    # Only a slot the rows give limits holds a triple; a plain one (Ese) is a
    # single value, and what follows it is another slot's.
    if "lower" not in INFO.get("Set" + stem, {}):
        return None
    for name, table, offset, vtype, *_ in SETTINGS:
        if name == stem and table == "zq5082Number" and vtype in ("double", "int32"):
            kind = _ctypes.c_double if vtype == "double" else _ctypes.c_int32
            base = _ctypes.addressof(_ctypes.c_char.in_dll(library().c, table))
            return (kind * 3).from_address(base + offset)
    return None


def _warn_if_clamped(stem, value, scale=1, unit=None, stacklevel=4):
    """value in the driver's unit; the warning in the property's (driver / scale)."""
    limits = _limits(stem)
    if limits is None or isinstance(value, bool) or not isinstance(value, (int, float)):
        return
    lower, upper = limits
    if unit is None:
        unit = _PROPERTY_UNITS.get(stem, "")
    unit = " " + unit if unit else ""
    shown, upper_shown, lower_shown = value / scale, upper / scale, lower / scale
    if lower <= upper and value > upper:
        _warnings.warn(f"{shown:g}{unit} is above the limit; {upper_shown:g}{unit} was sent", ClampWarning,
                       stacklevel=stacklevel)
    elif lower <= upper and value < lower:
        _warnings.warn(f"{shown:g}{unit} is below the limit; {lower_shown:g}{unit} was sent", ClampWarning,
                       stacklevel=stacklevel)


# A list sweep's points: (its list, its query's name in the rows, the name in words).
_LIST_COLUMNS = (("ListFreq", "QurSwplListFreq", "frequency"), ("ListPow", "QurSwplListPow", "power"),
                 ("ListDwell", "QurSwplListDwell", "dwell"))


def _list_limits():
    """Each list's (lower, upper, unit) from the rows; None where they give none."""
    from ._functions import INFO
    out = []
    for _, query, _ in _LIST_COLUMNS:
        info = INFO.get(query, {})
        out.append((info["lower"], info["upper"], info.get("unit", "")) if "lower" in info and "upper" in info
                   else None)
    return out


def _warn_list_limits(columns):
    """A ClampWarning for each point beyond its list's limits in the rows,
    naming the list, the point (from 1), its value and what was sent for it:
    the driver sends list points as given (it clamps none), and the
    instrument keeps its limit instead."""
    for (_, _, words), limits, column in zip(_LIST_COLUMNS, _list_limits(), columns):
        if limits is None:
            continue
        lower, upper, unit = limits
        unit = " " + unit if unit else ""
        if lower > upper:
            continue
        for i, value in enumerate(column):
            if lower <= value <= upper or value != value or value in (_INF, -_INF):
                continue
            side, limit, most = ("above", upper, "most") if value > upper else ("below", lower, "least")
            _warnings.warn(f"{words} list, point {i + 1}: {value:g}{unit} is {side} the limit of {limit:g}{unit}; "
                           f"{value:g}{unit} was sent (the driver clamps no list point), and the instrument "
                           f"holds at {most} {limit:g}{unit}", ClampWarning, stacklevel=3)


def _unit_of(name):
    """The driver's unit of a set function's slot ("Hz"), from its rows; "" for none."""
    try:
        from ._functions import INFO
        return INFO.get(name, {}).get("unit", "")
    except ImportError:  # pragma: no cover
        return ""


# The code of an identity that is not a ZQ5082's (Generator(id_query=True)):
# the driver's own code for a model it does not know.
_ID_QUERY_FAILED = -10012


_TIMEOUT_RANGE = (1, 3600000)  # ms, as ZQ5082_TIMEOUT


def _timeout_ms(value):
    """Generator.timeout's value: a whole number of ms in _TIMEOUT_RANGE (a
    float only when it is whole)."""
    what = "Generator.timeout"
    lower, upper = _TIMEOUT_RANGE
    if value is None:
        raise ValueError(f"{what}: None (no time-out) is not taken; at most {upper} ms")
    if isinstance(value, (bool, str, bytes)) or not isinstance(value, _numbers.Real):
        raise TypeError(f"{what}: a number of ms is wanted, not {type(value).__name__}")
    if isinstance(value, _numbers.Integral):
        ms = int(value)
    else:
        number = float(value)
        if number != number or number in (_INF, -_INF) or number != int(number):
            raise ValueError(f"{what}: {value!r} is no whole number of ms from {lower} to {upper}")
        ms = int(number)
    if not lower <= ms <= upper:
        raise ValueError(f"{what}: {value!r} ms is outside {lower} to {upper} ms")
    return ms


def _flag(value, what):
    """A flag of the constructor: True/False or 0/1."""
    if isinstance(value, bool) or (isinstance(value, int) and value in (0, 1)):
        return bool(value)
    raise TypeError(f"{what}: True or False, not {value!r}")


Identity = _namedtuple("Identity", "manufacturer model serial firmware")


class Generator:
    """One instrument: opened by resource name (or, from a discovery, the
    current instrument of the driver), closed by `close()` or the end of a
    `with` block."""

    def __init__(self, resource=None, *, reset=False, id_query=False, check_errors=False, _current=False):
        """Opens the instrument (ZQ5082_init).

        resource: its VISA resource name ("TCPIP0::192.168.1.100::5025::SOCKET",
            "TCPIP0::host::inst0::INSTR"), an instrument zq5082.discover() found,
            or None for the environment's ZQ5082_RESOURCE.
        reset: True resets the instrument once it is open (gen.reset():
            ZQ5082_reset sends *RST and waits the 7 s the instrument takes,
            then puts the driver's parameter store back to its defaults).
        id_query: True reads the instrument's identity (*IDN?) once it is
            open and raises DriverError, closing it again, unless it is a
            ZQ5082 generator; checked before a reset.
        check_errors: after each set function or action, read the
            instrument's error queue and raise InstrumentError with what it
            holds.

        The C function's own two flags (tmpIdQueryStat, tmpResetIntrStat)
        work on the driver's store only and send nothing: ZQ5082_init with
        tmpResetIntrStat 1 puts the store back to its defaults, and
        tmpIdQueryStat is taken and not acted on. This class passes reset
        as that flag too (the store follows the instrument's reset), and
        does the instrument's part itself.

        A failed open raises DriverError with .cause saying why.
        """
        self._handle = None
        self._current = _current
        # An instrument from discover() opens by its resource name.
        resource = getattr(resource, "resource", resource)
        self._resource = resource or _os.environ.get("ZQ5082_RESOURCE") if not _current else None
        self._check_errors = check_errors
        # Closing waits for a call of another thread on this generator to end.
        self._lock = _threading.RLock()
        if _current:
            return
        resource = resource or _os.environ.get("ZQ5082_RESOURCE")
        if not resource:
            raise ValueError("no resource name given (nor ZQ5082_RESOURCE)")
        reset, id_query = _flag(reset, "reset"), _flag(id_query, "id_query")
        handle = _ctypes.c_ulong()
        init = _function("ZQ5082_init", stdcall=False)
        _check("ZQ5082_init", init(_ctypes.c_char_p(_encode(resource)), _ctypes.c_ushort(int(id_query)),
                                   _ctypes.c_ushort(int(reset)), _ctypes.byref(handle)))
        self._handle = handle.value
        try:
            if id_query:
                self._check_identity()
            if reset:
                self.reset()
        except BaseException:
            self.close()
            raise

    def _check_identity(self):
        reply = self.idn()
        fields = [f.strip().strip('"').strip() for f in reply.strip().strip('"').split(",")]
        if len(fields) < 2 or fields[1].upper() != "ZQ5082K" or fields[0].upper() != "DRAVEK":
            raise DriverError("ZQ5082_QurIdn", _ID_QUERY_FAILED, _error_text(_ID_QUERY_FAILED), "", 0,
                              cause=f"the instrument is no ZQ5082 generator: *IDN? gave {reply.strip()!r}")

    def reset(self):
        """Resets the instrument (ZQ5082_reset): sends *RST, waits the 7 s it
        takes, then puts the driver's error stack, parameter store and
        command buffer back to their defaults."""
        with self._lock:
            if self._handle is None:
                raise ValueError("the instrument is closed" if not self._current
                                 else "reset needs a generator opened by its resource name")
            mark = _stack_mark()
            _check("ZQ5082_reset", _function("ZQ5082_reset")(_ctypes.c_ulong(self._handle)), handle=self._handle,
                   mark=mark)

    def write(self, command):
        """Sends a command text as given (ZQ5082_SendScpi; a line feed is added
        when it has none); a query's reply is read and dropped. Nothing is
        stored: the driver's parameter store does not follow such commands."""
        self._send_scpi(command, None)

    def query(self, command, size=64 * 1024):
        """Sends a command text and returns its reply (ZQ5082_SendScpi):
        several queries' replies joined by line feeds, without the last one's,
        cut at `size` - 1 characters."""
        if not isinstance(size, int) or isinstance(size, bool) or size < 2:
            raise ValueError("size: a whole number of at least 2")
        return self._send_scpi(command, _ctypes.create_string_buffer(size))

    def _send_scpi(self, command, buf):
        if not isinstance(command, (str, bytes)):
            raise TypeError(f"a command is a text, not {type(command).__name__}")
        text = _encode(command)
        if b"\0" in text:
            raise ValueError("a command holds no NUL character")
        with self._lock:
            if self._handle is None:
                raise ValueError("the instrument is closed" if not self._current
                                 else "write and query need a generator opened by its resource name")
            mark = _stack_mark()
            fn = _function("ZQ5082_SendScpi")
            result = fn(_ctypes.c_ulong(self._handle), _ctypes.c_char_p(text), buf,
                        _ctypes.c_ulong(len(buf) if buf is not None else 0))
            _check("ZQ5082_SendScpi", result, handle=self._handle, mark=mark)
        return buf.value.decode(_TEXT, "replace") if buf is not None else None

    def __repr__(self):
        where = repr(self._resource) if self._resource else "the current instrument"
        state = "open" if (self._handle is not None or self._current) else "closed"
        return f"<zq5082.Generator {where} {state}>"

    # A misspelt property would silently become a new attribute.
    def __setattr__(self, name, value):
        setter = _PROPERTY_SETTERS.get(name)
        if setter is not None and type(self) is Generator:  # a property's set, without the look-ups below
            setter(self, value)
            return
        if not name.startswith("_") and not hasattr(type(self), name):
            public = [n for n in dir(type(self)) if not n.startswith("_")]
            near = _difflib.get_close_matches(name, public, n=1)
            hint = f"; did you mean {near[0]!r}?" if near else ""
            raise AttributeError(f"Generator has no attribute {name!r}{hint}")
        super().__setattr__(name, value)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        with self._lock:
            if self._handle is not None:
                handle, self._handle = self._handle, None
                _check("ZQ5082_close", _function("ZQ5082_close")(_ctypes.c_ulong(handle)))
            elif self._current:
                self._current = False
                _check("ZQ5082_close2", _function("ZQ5082_close2")(_ctypes.c_ushort(0)))

    @property
    def handle(self):
        """The VISA session of the instrument, or None for the current instrument."""
        return self._handle

    @property
    def timeout(self):
        """The session's reply time-out in ms, as PyVISA's `timeout`: how long
        a query waits for its whole reply before DriverError (VI_ERROR_TMO).

        Set 1 to 3600000 (ZQ5082_SetSessionTimeout): a whole number of ms,
        for this generator's session only; it keeps it until it is closed,
        across long commands and resets. Read (ZQ5082_QurSessionTimeout): what
        VISA holds for the session. A generator starts with ZQ5082_TIMEOUT's
        value, 30000 ms without it. Anything else (0, a fraction, None or an
        infinite time-out, a text) raises ValueError or TypeError and changes
        nothing."""
        out = _ctypes.c_long()
        with self._lock:
            handle = self._session_handle("timeout")
            mark = _stack_mark()
            fn = _function("ZQ5082_QurSessionTimeout", argtypes=(_ctypes.c_ulong, _ctypes.POINTER(_ctypes.c_long)))
            _check("ZQ5082_QurSessionTimeout", fn(handle, _ctypes.byref(out)), handle=handle, mark=mark)
        return out.value

    @timeout.setter
    def timeout(self, value):
        ms = _timeout_ms(value)
        with self._lock:
            handle = self._session_handle("timeout")
            mark = _stack_mark()
            fn = _function("ZQ5082_SetSessionTimeout", argtypes=(_ctypes.c_ulong, _ctypes.c_long))
            _check("ZQ5082_SetSessionTimeout", fn(handle, ms), handle=handle, mark=mark)

    def _session_handle(self, what):
        """The open session, for what works on a session of its own; the
        caller holds the generator's lock."""
        if self._handle is None:
            raise ValueError("the instrument is closed" if not self._current
                             else f"{what} needs a generator opened by its resource name")
        return self._handle

    # ---- calling any command function ----

    def _call(self, name, *args):
        role, vtype, takes_handle, forwarder = FUNCTIONS[name]
        if not takes_handle:
            mark = _stack_mark()
            return _check("ZQ5082_" + name, _function("ZQ5082_" + name)(*args), mark=mark)
        with self._lock:
            if self._current:
                if forwarder is None:
                    raise KeyError(f"{name} has no forwarder")
                mark = _stack_mark()
                return _check(forwarder, _function(forwarder, stdcall=False)(*args), mark=mark)
            if self._handle is None:
                raise ValueError("the instrument is closed")
            mark = _stack_mark()
            return _check("ZQ5082_" + name, _function("ZQ5082_" + name)(_ctypes.c_ulong(self._handle), *args),
                          handle=self._handle, mark=mark)

    def call(self, name, *values, _warn=True):
        """Calls a command function by name ("SetFreqCw", "QurFreqCw",
        "ExecPowSear"); a query returns what it read. A value the driver
        clamps to a setting's limits is said with a ClampWarning (in the
        driver's unit). Values are checked before anything is sent: a switch
        takes True/False, 0/1 or 'on'/'off'; a number must be finite; a whole
        number must fit the function's type (else TypeError or ValueError)."""
        name = _normalise(name)
        role = FUNCTIONS[name][0]
        if role == "set" and _warn and len(values) == 1 and name.startswith("Set"):
            with self._lock:  # the warning reads the limits the call used
                args = self._arguments(name, values)
                result = self._checked(lambda: self._call_unchecked(name, values, args))
                _warn_if_clamped(name[len("Set"):], args[0].value if args else values[0], unit=_unit_of(name))
            return result
        if role in ("exec", "set"):
            args = self._arguments(name, values)
            return self._checked(lambda: self._call_unchecked(name, values, args))
        return self._call_unchecked(name, values)

    def _checked(self, send):
        """send(), and with check_errors what the instrument queued after it
        raised as InstrumentError; only what it causes counts against it."""
        if not self._check_errors:
            return send()
        with self._lock:
            self.errors()
            result = send()
            entries = self.errors()
        if entries:
            raise InstrumentError(entries)
        return result

    @staticmethod
    def _arguments(name, values):
        """The values as the function takes them, checked; None for a list call."""
        takes, _ = CALLS[name]
        if takes == ("lists",):
            return None
        if len(values) != len(takes):
            raise TypeError(f"{name} takes {len(takes)} value{'' if len(takes) == 1 else 's'}, not {len(values)}")
        return [_argument(name, t, v) for t, v in zip(takes, values)]

    def _call_unchecked(self, name, values, args=None):
        takes, gives = CALLS[name]
        if takes == ("lists",):
            self.load_list(*values)
            return None
        if args is None:
            args = self._arguments(name, values)
        if gives is None:
            self._call(name, *args)
            return None
        if gives == "text":
            buf = _ctypes.create_string_buffer(4096)
            self._call(name, *args, buf)
            return buf.value.decode(_TEXT, "replace")
        if gives == "list":
            buf = (_ctypes.c_double * LIST_POINTS)()
            self._call(name, *args, buf)
            return list(buf)
        out = getattr(_ctypes, gives)()
        self._call(name, *args, _ctypes.byref(out))
        return out.value

    def get(self, stem):
        """The query of a stem: gen.get("FreqCw") calls ZQ5082_QurFreqCw. An
        unknown name raises KeyError naming the nearest ones."""
        return self.call(_by_stem(stem, "Qur"))

    def set(self, stem, *values, _warn=True):
        """The set function of a stem: gen.set("PowLev", -10) calls
        ZQ5082_SetPowLev; a switch takes True/False, 0/1 or 'on'/'off'."""
        self.call(_by_stem(stem, "Set"), *values, _warn=_warn)

    def execute(self, name):
        """An action by its name: gen.execute("ExecPowSear"), gen.execute("SetCls")."""
        self.call(name)

    # ---- list sweep ----

    def load_list(self, freqs, powers, dwells):
        """Sends a list sweep of up to 1601 points (Hz, dBm, ns per point; any
        sequences of numbers, numpy arrays too). The driver pauses 1 s after
        each of the three lines it sends. A point beyond its list's limits
        is sent as given (the instrument keeps the limit), with a
        ClampWarning naming the list, the point and its value; a point that is no number (NaN, an infinity) raises
        ValueError naming it, and nothing is sent."""
        columns = [[float(x) for x in seq] for seq in (freqs, powers, dwells)]
        for (_, _, words), column in zip(_LIST_COLUMNS, columns):
            for i, value in enumerate(column):
                if value != value or value in (_INF, -_INF):
                    raise ValueError(f"{words} list, point {i + 1}: {value} is no value to send "
                                     f"(a finite number is wanted); nothing was sent")
        n = len(columns[0])
        if any(len(c) != n for c in columns):
            raise ValueError("the three lists differ in length")
        if not 2 <= n <= LIST_POINTS:
            raise ValueError(f"a list holds 2 to {LIST_POINTS} points, not {n}")
        arrays = [(_ctypes.c_double * n)(*c) for c in columns]
        self._checked(lambda: self._call("SetListSwepPara", *arrays, _ctypes.c_long(n)))
        _warn_list_limits(columns)

    def read_list(self):
        """The instrument's list: (freqs, powers, dwells), each as long as the
        instrument reports."""
        out = []
        for values, count in (("QurSwplListFreq", "QurSwplGetFreq"), ("QurSwplListPow", "QurSwplGetPowoffs"),
                              ("QurSwplListDwell", "QurSwplGetDwel")):
            n = max(0, min(LIST_POINTS, int(self.call(count))))
            out.append(self.call(values)[:n])
        return tuple(out)

    # ---- settings files ----

    def save_settings(self, path):
        self._settings("SaveInitFile", path)

    def load_settings(self, path):
        self._settings("LoadInitFile", path)

    def _settings(self, what, path):
        if self._current or self._handle is None:
            _check(what + "DrvBasic", _function(what + "DrvBasic", stdcall=False)(_ctypes.c_char_p(_encode(path))))
        else:
            _check("ZQ5082_" + what, _function("ZQ5082_" + what)(_ctypes.c_ulong(self._handle),
                                                               _ctypes.c_char_p(_encode(path))))

    def idn(self):
        return self.call("QurIdn")

    def identity(self):
        """The identity reply as Identity(manufacturer, model, serial, firmware),
        without the quotes the instrument may put round it."""
        fields = [f.strip().strip('"').strip() for f in self.idn().strip().strip('"').split(",")]
        fields += [""] * (4 - len(fields))
        return Identity(*fields[:3], ",".join(fields[3:]))

    def errors(self):
        """Reads the instrument's error queue until it is empty and returns its
        entries ('-222,"Data out of range"'); [] when there was none."""
        entries = []
        with self._lock:  # one thread's drain is not split by another's
            for _ in range(100):  # a queue that never empties still ends the read
                entry = self.call("QurSystErr").strip()
                if not entry or entry.startswith(("0,", "+0,")):
                    break
                entries.append(entry)
        return entries

    # ---- the instrument's whole setup ----

    def snapshot(self):
        """Every setting the instrument reports, read from it: {name: value},
        each in the unit SETTING_UNITS gives; a list as its points."""
        return _setup.snapshot(self)

    def apply(self, path_or_dict):
        """Sends a saved setup (an init file, or a dict as snapshot() gives;
        what a dict leaves out stays as it is) in an order the instrument
        takes. A file that does not read whole raises SettingsFileError with
        the line where reading stopped, and nothing is sent; a file of an
        older or newer driver version is sent as far as both versions know
        it, with a FileVersionWarning naming what was left; errors the
        instrument queues meanwhile raise InstrumentErrors."""
        _setup.apply(self, path_or_dict)

    def diff(self, path_or_dict):
        """The settings where the instrument differs from a saved setup, as
        Difference(name, expected, actual, unit); within the digits the
        instrument is sent is no difference. Refuses a file as apply() does."""
        return _setup.diff(self, path_or_dict)


def _is_name(text):
    # A few names carry no Set, Qur or Exec word: "SystSecKb", "SystPsaveRun".
    return _known(text)


def _by_stem(stem, role):
    """The function of a stem ("FreqCw") or a name ("QurFreqCw"), a property's
    name ("frequency") too; KeyError naming the nearest ones for none."""
    if not isinstance(stem, str):
        raise TypeError(f"a setting's stem is a text, not {type(stem).__name__}")
    if _is_name(stem):
        return stem
    if stem in _PROPERTIES:
        stem = _PROPERTIES[stem][0]
    if role + stem in FUNCTIONS:
        return role + stem
    raise KeyError(_unknown_function(stem, role))


def _known(name):
    if name.startswith("ZQ5082_"):
        name = name[len("ZQ5082_"):]
    return name in FUNCTIONS


# Properties for what people set most: every setting whose row gives it a
# friendly name and has its function pair, a switch as bool, a double as
# float, any other number as int; in the driver's tables' order.
def _property_table():
    from ._functions import INFO
    table = {}
    for name, info in INFO.items():
        friendly = info.get("friendly")
        stem = name[len("Set"):]
        if not friendly or not name.startswith("Set") or "Qur" + stem not in FUNCTIONS:
            continue
        kind = bool if info.get("switch") else float if FUNCTIONS[name][1] == "double" else int
        table[friendly] = (stem, kind)
    return table


_PROPERTIES = _property_table()


# The driver's unit of each property's slot, from the same rows; properties
# are in SI units: a time property is in seconds, the driver's slot in ns.
def _property_units():
    from ._functions import INFO
    units = {}
    for stem, _ in _PROPERTIES.values():
        unit = INFO.get("Set" + stem, {}).get("unit")
        if unit:
            units[stem] = unit
    return units


_PROPERTY_UNITS = _property_units()

_PLAIN_NUMBERS = (float, int)

# Driver unit -> (SI unit, driver units per SI unit).
_SI = {"ns": ("s", 1e9)}


def _make_property(friendly, stem, kind):
    """A property over the query and set function of `stem`. Its functions
    are bound once, with their argument and result types set; a call goes
    straight to the library while the generator is open by resource name
    without check_errors, and through gen.get/gen.set otherwise."""
    unit = _PROPERTY_UNITS.get(stem, "")
    si_unit, scale = _SI.get(unit, (unit, 1))
    query_name, set_name = "ZQ5082_Qur" + stem, "ZQ5082_Set" + stem
    out_type = getattr(_ctypes, CALLS["Qur" + stem][1])
    in_type_name = CALLS["Set" + stem][0][0]
    in_type = getattr(_ctypes, in_type_name)
    what = f"Generator.{friendly}"
    byref = _ctypes.byref
    bound = []

    def bind():
        bound[:] = (_function(query_name, argtypes=(_ctypes.c_ulong, _ctypes.POINTER(out_type))),
                    _function(set_name, argtypes=(_ctypes.c_ulong, in_type)),
                    None if kind is bool else _limits(stem) and _LIMIT_VIEWS[stem])
        return bound

    def getter(self):
        if self._handle is None:  # the current instrument, or a closed generator
            value = self.get(stem)
        else:
            query = (bound or bind())[0]
            out = out_type()
            with self._lock:
                _call_open(self, query, query_name, byref(out))
            value = out.value
        if kind is bool:
            return bool(value)
        if scale != 1:
            return kind(value) / scale
        return kind(value)

    def setter(self, value):
        if kind is bool:
            sent = _switch(value, what)
        elif kind is float:
            # A float or int that is finite passes at once (x - x is 0 for it alone).
            sent = value * scale if type(value) in _PLAIN_NUMBERS and value - value == 0 else _real(value, what) * scale
            if sent - sent != 0:
                sent = _real(sent, what)  # an overflow to infinity, said as one
        else:
            sent = _whole(value, in_type_name, what)
        if self._handle is None or self._check_errors:
            with self._lock:  # the warning reads the limits the call used, in the property's unit
                self.set(stem, sent, _warn=False)
                if kind is not bool:
                    _warn_if_clamped(stem, sent, scale, si_unit, stacklevel=3)
            return
        functions = bound or bind()
        setter_fn = functions[1]
        limits = functions[2]
        with self._lock:
            _call_open(self, setter_fn, set_name, sent)
            # The limits the call used, read in place (a client may change them).
            if limits is not None and not limits[2] <= sent <= limits[1]:
                _warn_if_clamped(stem, sent, scale, si_unit, stacklevel=3)

    try:
        described = (_describe("Set" + stem, scale, si_unit) if scale != 1 and si_unit
                     else _describe("Set" + stem))
    except Exception:  # a description is a courtesy
        described = ""
    doc = described or f"ZQ5082_Qur{stem} / ZQ5082_Set{stem}"
    if kind is bool:
        doc += "\n\nTrue or False"
        try:
            from ._functions import INFO
            default = INFO.get("Set" + stem, {}).get("default")
        except ImportError:  # pragma: no cover
            default = None
        doc += f" (default {bool(default)})." if default is not None else "."
        doc += " Also 0/1 and 'on'/'off' in any case; anything else raises TypeError or ValueError and sends nothing."
    elif scale != 1:
        doc += (f"\n\nIn {'seconds' if si_unit == 's' else si_unit}; the driver holds {unit} "
                f"(the property multiplies by {scale:g} when setting, divides when reading). "
                f"gen.get/gen.set(\"{stem}\") keep {unit}.")
    elif unit:
        doc += f"\n\nIn {unit}, as the driver holds it."
    return property(getter, setter, doc=doc)


# Each property's setter by name, for Generator.__setattr__.
_PROPERTY_SETTERS = {}
for _name, (_stem, _kind) in _PROPERTIES.items():
    if "Qur" + _stem in FUNCTIONS and "Set" + _stem in FUNCTIONS:
        setattr(Generator, _name, _make_property(_name, _stem, _kind))
        _PROPERTY_SETTERS[_name] = getattr(Generator, _name).fset


LanInstrument = _namedtuple("LanInstrument", "resource identity found_by host resources generator")
LanInstrument.__doc__ = """An instrument the LAN search found: the resource name to open it by, its
identity reply ("" when it gave none), how it was found ("broadcast", "mdns"
or "broadcast+mdns"), the host name mDNS gave, every resource name it
offers, and whether it is a ZQ5082 generator. `Generator(instrument)` opens it."""


def discover(wait=1.0):
    """Every instrument on the LAN (ZQ5082_DiscoverLan): those that answer a
    VXI-11 portmapper broadcast or multicast DNS within `wait` seconds, with
    their identities; ZQ5082 generators first."""
    wait_ms = int(round(float(wait) * 1000))
    if not 0 <= wait_ms <= 60000:
        raise ValueError("wait: 0 to 60 seconds")
    size = 64 * 1024
    while True:
        buf = _ctypes.create_string_buffer(size)
        count = _ctypes.c_long(0)
        fn = _function("ZQ5082_DiscoverLan")
        result = fn(_ctypes.c_long(wait_ms), buf, _ctypes.c_long(size), _ctypes.byref(count))
        if result == -10002 and size < 16 * 1024 * 1024:
            size *= 4  # more than fitted: search again with room for all
            continue
        _check("ZQ5082_DiscoverLan", result)
        break
    found = []
    for line in buf.value.decode("ascii", "replace").splitlines():
        fields = line.split("\t")
        if len(fields) < 5:
            continue
        tokens = fields[1].split(",")
        generator = len(tokens) > 1 and tokens[0] == '"DRAVEK' and tokens[1] == "ZQ5082K"
        found.append(LanInstrument(fields[0], fields[1], fields[2], fields[3], fields[4].split(), generator))
    return sorted(found, key=lambda i: not i.generator)


def discover_lan(host, port=5025):
    """Finds the generator at host:port over a raw socket and returns it as
    the driver's current instrument."""
    _check("SearchSignalGenTcp", _function("SearchSignalGenTcp")(_ctypes.c_char_p(_encode(host)), _ctypes.c_int(port)))
    return Generator(_current=True)


def save_settings(path):
    """Saves the driver's whole parameter store as an init file."""
    _check("SaveInitFileDrvBasic", _function("SaveInitFileDrvBasic", stdcall=False)(_ctypes.c_char_p(_encode(path))))


def load_settings(path):
    """Loads an init file into the driver's parameter store (nothing is sent)."""
    _check("LoadInitFileDrvBasic", _function("LoadInitFileDrvBasic", stdcall=False)(_ctypes.c_char_p(_encode(path))))


def create_settings(path):
    """Resets the parameter store to its defaults and saves it as an init file."""
    _check("CreatInitFileDrvBasic",
           _function("CreatInitFileDrvBasic", stdcall=False)(_ctypes.c_char_p(_encode(path))))


def _simulator_path():
    explicit = _os.environ.get("ZQ5082_SIM")
    if explicit:
        return explicit
    # A self-contained wheel carries the simulator next to the package.
    here = _os.path.join(_os.path.dirname(_os.path.abspath(__file__)), "zq5082-sim")
    if _os.access(here, _os.X_OK):
        return here
    found = _shutil.which("zq5082-sim")
    if found:
        return found
    lib = _os.path.dirname(_os.path.abspath(library().path))
    # On Windows the kit puts the simulator beside the DLL.
    for guess in (_os.path.join(lib, "..", "bin", "zq5082-sim"), _os.path.join(lib, "sim", "zq5082-sim"),
                  _os.path.join(lib, "zq5082-sim.exe")):
        if _os.path.exists(guess):
            return guess
    raise FileNotFoundError("zq5082-sim was not found (set ZQ5082_SIM to its path)")


class ReplayError(Exception):
    """A replay found the program under test differing from its session
    record: the record's line, the expected and the received message are in
    the text. Also raised for a damaged record and, with complete=True, for
    recorded exchanges the program never reached."""

    def __init__(self, report, status):
        super().__init__(report)
        self.report = report
        self.status = status


@_contextlib.contextmanager
def simulator(*options, record=None, replay=None, tolerance=None, timing=False, complete=True):
    """Runs zq5082-sim on a free loopback port while the block runs and gives
    its resource name:

        with zq5082.simulator() as resource, zq5082.Generator(resource) as gen:
            gen.frequency = 1e9

    record=FILE writes the session to FILE (a session record). replay=FILE
    serves FILE instead of the simulated instrument: each message must equal
    the next recorded one, and at the end of the block ReplayError is raised
    for the first difference, or (complete=True) when recorded exchanges were
    left unused. tolerance compares numbers within that relative tolerance
    and letters without case; timing answers at the recorded delays.
    """
    args = [_simulator_path(), "--port", "0", *options]
    if record is not None:
        args += ["--record", _os.fspath(record)]
    if replay is not None:
        args += ["--replay", _os.fspath(replay)]
        if tolerance is not None:
            args += ["--replay-tolerance", repr(float(tolerance))]
        if timing:
            args.append("--replay-timing")
        if complete:
            args.append("--replay-complete")
    # The replay's report comes on stderr; a file, so a talkative simulator never blocks on a full pipe.
    report = _tempfile.TemporaryFile(mode="w+") if replay is not None else None
    process = _subprocess.Popen(args, stdout=_subprocess.PIPE, stderr=report, stdin=_subprocess.DEVNULL, text=True)
    try:
        line = process.stdout.readline().strip()
        prefix = "listening on 127.0.0.1:"
        if not line.startswith(prefix):
            if report is not None and process.wait(timeout=5) == 2:
                report.seek(0)
                raise ReplayError(report.read().strip(), 2)
            raise RuntimeError(f"zq5082-sim did not start: {line!r}")
        yield f"TCPIP0::127.0.0.1::{int(line[len(prefix):])}::SOCKET"
    finally:
        process.terminate()
        try:
            process.wait(timeout=5)
        except _subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        process.stdout.close()
        if report is not None:
            report.seek(0)
            text = report.read().strip()
            report.close()
            if process.returncode == 3:
                raise ReplayError(text, 3)
