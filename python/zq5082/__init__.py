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
from ._setup import SETTING_UNITS, Difference, InstrumentError, InstrumentErrors, SettingsFileError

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
           "InstrumentError", "InstrumentErrors", "SettingsFileError", "Identity", "ClampWarning", "__version__"]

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
        message = f"{named}: {code} {text} ({module}, line {line})"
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


def _error_site(result):
    """Where the error stack recorded `result`: its newest entry with that code.
    Other threads record on the same stack, so the newest entry of all may be
    theirs; the stack is read under the driver's data lock."""
    lib = library().c
    stack = _ctypes.c_char.in_dll(lib, "ErrorStatck")
    code = _ctypes.c_long()
    kind = _ctypes.c_ushort()
    module = _ctypes.create_string_buffer(256)
    line = _ctypes.c_int()
    count = _ctypes.c_long()
    lib.ZQ5082_LockSharedData()
    try:
        lib.GetErrorCount(_ctypes.byref(stack), _ctypes.byref(count))
        for n in range(1, min(count.value, _STACK_SIZE) + 1):
            if lib.GetAppointErrorStack(_ctypes.byref(stack), _ctypes.c_long(n), _ctypes.byref(code),
                                        _ctypes.byref(kind), module, _ctypes.byref(line)) != 0:
                break
            if code.value == result:
                return module.value.decode(_TEXT, "replace"), line.value
        lib.GetLastErrorStack(_ctypes.byref(stack), _ctypes.byref(code), _ctypes.byref(kind), module,
                              _ctypes.byref(line))
    finally:
        lib.ZQ5082_UnlockSharedData()
    return module.value.decode(_TEXT, "replace"), line.value


def _failure_cause(handle):
    """The VISA layer's words for the last failed open of this thread (handle
    0) or the last failed I/O of a session."""
    buf = _ctypes.create_string_buffer(512)
    fn = _function("ZQ5082_GetFailureCause")
    if fn(_ctypes.c_ulong(handle or 0), buf, _ctypes.c_long(len(buf))) != 0:
        return ""
    return buf.value.decode(_TEXT, "replace")


_VISA_ERROR = -0x40000000  # VISA error statuses (0xBFFF....) as a signed 32-bit value and below


def _check(function, result, handle=None):
    if result != 0:
        module, line = _error_site(result)
        cause = ""
        if result <= _VISA_ERROR and (handle is not None or function == "ZQ5082_init"):
            cause = _failure_cause(handle)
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


def _function(name, stdcall=True):
    lib = library()
    fn = getattr(lib.api if stdcall else lib.c, name)
    fn.restype = _ctypes.c_long
    return fn


def _normalise(name):
    """The registry's name of a command function given as "SetFreqCw",
    "ZQ5082_SetFreqCw" or a stem with a role: ("FreqCw", "Set")."""
    if name.startswith("ZQ5082_"):
        name = name[len("ZQ5082_"):]
    if name not in FUNCTIONS:
        raise KeyError(f"no command function {name!r}")
    return name


def _encode(text):
    return text.encode(_TEXT) if isinstance(text, str) else bytes(text)


class ClampWarning(UserWarning):
    """A value beyond a setting's limits: the driver sent the limit instead."""


def _limits(stem):
    """(lower, upper) of a setting the store keeps as value, upper, lower; None
    for others. Read when used: a client program may change them."""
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
            value, upper, lower = (kind * 3).from_address(base + offset)
            return lower, upper
    return None


def _warn_if_clamped(stem, value, scale=1, unit=None):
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
                       stacklevel=4)
    elif lower <= upper and value < lower:
        _warnings.warn(f"{shown:g}{unit} is below the limit; {lower_shown:g}{unit} was sent", ClampWarning,
                       stacklevel=4)


def _unit_of(name):
    """The driver's unit of a set function's slot ("Hz"), from its rows; "" for none."""
    try:
        from ._functions import INFO
        return INFO.get(name, {}).get("unit", "")
    except ImportError:  # pragma: no cover
        return ""


Identity = _namedtuple("Identity", "manufacturer model serial firmware")


class Generator:
    """One instrument: opened by resource name (or, from a discovery, the
    current instrument of the driver), closed by `close()` or the end of a
    `with` block."""

    def __init__(self, resource=None, *, reset=False, id_query=False, check_errors=False, _current=False):
        """check_errors: after each set function or action, read the
        instrument's error queue and raise InstrumentError with what it holds."""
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
        handle = _ctypes.c_ulong()
        init = _function("ZQ5082_init", stdcall=False)
        _check("ZQ5082_init", init(_ctypes.c_char_p(_encode(resource)), _ctypes.c_ushort(int(id_query)),
                                   _ctypes.c_ushort(int(reset)), _ctypes.byref(handle)))
        self._handle = handle.value

    def __repr__(self):
        where = repr(self._resource) if self._resource else "the current instrument"
        state = "open" if (self._handle is not None or self._current) else "closed"
        return f"<zq5082.Generator {where} {state}>"

    # A misspelt property would silently become a new attribute.
    def __setattr__(self, name, value):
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

    # ---- calling any command function ----

    def _call(self, name, *args):
        role, vtype, takes_handle, forwarder = FUNCTIONS[name]
        if not takes_handle:
            return _check("ZQ5082_" + name, _function("ZQ5082_" + name)(*args))
        with self._lock:
            if self._current:
                if forwarder is None:
                    raise KeyError(f"{name} has no forwarder")
                return _check(forwarder, _function(forwarder, stdcall=False)(*args))
            if self._handle is None:
                raise ValueError("the instrument is closed")
            return _check("ZQ5082_" + name, _function("ZQ5082_" + name)(_ctypes.c_ulong(self._handle), *args),
                          handle=self._handle)

    def call(self, name, *values, _warn=True):
        """Calls a command function by name ("SetFreqCw", "QurFreqCw",
        "ExecPowSear"); a query returns what it read. A value the driver
        clamps to a setting's limits is said with a ClampWarning (in the
        driver's unit)."""
        name = _normalise(name)
        role = FUNCTIONS[name][0]
        if role == "set" and _warn and len(values) == 1 and name.startswith("Set"):
            with self._lock:  # the warning reads the limits the call used
                result = self._checked(lambda: self._call_unchecked(name, values))
                _warn_if_clamped(name[len("Set"):], values[0], unit=_unit_of(name))
            return result
        if role in ("exec", "set"):
            return self._checked(lambda: self._call_unchecked(name, values))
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

    def _call_unchecked(self, name, values):
        takes, gives = CALLS[name]
        if takes == ("lists",):
            self.load_list(*values)
            return None
        if len(values) != len(takes):
            raise TypeError(f"{name} takes {len(takes)} value{'' if len(takes) == 1 else 's'}, not {len(values)}")
        args = [_ctypes.c_char_p(_encode(v)) if t == "c_char_p" else getattr(_ctypes, t)(v)
                for t, v in zip(takes, values)]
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
        """The query of a stem: gen.get("FreqCw") calls ZQ5082_QurFreqCw."""
        return self.call(stem if _is_name(stem) else "Qur" + stem)

    def set(self, stem, *values, _warn=True):
        """The set function of a stem: gen.set("PowLev", -10) calls ZQ5082_SetPowLev."""
        self.call(stem if _is_name(stem) else "Set" + stem, *values, _warn=_warn)

    def execute(self, name):
        """An action by its name: gen.execute("ExecPowSear"), gen.execute("SetCls")."""
        self.call(name)

    # ---- list sweep ----

    def load_list(self, freqs, powers, dwells):
        """Sends a list sweep of up to 1601 points (Hz, dBm, ns per point; any
        sequences of numbers, numpy arrays too). The driver pauses 1 s after
        each of the three lines it sends."""
        columns = [[float(x) for x in seq] for seq in (freqs, powers, dwells)]
        n = len(columns[0])
        if any(len(c) != n for c in columns):
            raise ValueError("the three lists differ in length")
        if not 2 <= n <= LIST_POINTS:
            raise ValueError(f"a list holds 2 to {LIST_POINTS} points, not {n}")
        arrays = [(_ctypes.c_double * n)(*c) for c in columns]
        self._checked(lambda: self._call("SetListSwepPara", *arrays, _ctypes.c_long(n)))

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
        the line where reading stopped, and nothing is sent; errors the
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

# Driver unit -> (SI unit, driver units per SI unit).
_SI = {"ns": ("s", 1e9)}


def _make_property(stem, kind):
    unit = _PROPERTY_UNITS.get(stem, "")
    si_unit, scale = _SI.get(unit, (unit, 1))

    def getter(self):
        value = self.get(stem)
        return kind(value) / scale if scale != 1 else kind(value)

    def setter(self, value):
        if kind is bool:
            self.set(stem, int(bool(value)))
            return
        with self._lock:  # the warning reads the limits the call used, in the property's unit
            self.set(stem, value * scale if scale != 1 else value, _warn=False)
            _warn_if_clamped(stem, value * scale if scale != 1 else value, scale, si_unit)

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
    elif scale != 1:
        doc += (f"\n\nIn {'seconds' if si_unit == 's' else si_unit}; the driver holds {unit} "
                f"(the property multiplies by {scale:g} when setting, divides when reading). "
                f"gen.get/gen.set(\"{stem}\") keep {unit}.")
    elif unit:
        doc += f"\n\nIn {unit}, as the driver holds it."
    return property(getter, setter, doc=doc)


for _name, (_stem, _kind) in _PROPERTIES.items():
    if "Qur" + _stem in FUNCTIONS and "Set" + _stem in FUNCTIONS:
        setattr(Generator, _name, _make_property(_stem, _kind))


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
