"""Drive ZQ5082 signal generators from Python, through the ZQ5082drive library.

    import zq5082
    with zq5082.Generator("TCPIP0::192.168.1.100::5025::SOCKET") as gen:
        gen.frequency = 2.5e9          # ZQ5082_SetFreqCw
        gen.power = -10                # ZQ5082_SetPowLev
        gen.rf_on = True
        print(gen.get("FreqCw"))       # any command function by its stem
        gen.set("PowLev", -20)

Every command function of the driver is reachable by its name or stem
(`FUNCTIONS` lists them). A failure raises `DriverError` with the driver's
result code, its text and where the error stack recorded it.

Threads: a `Generator` may be shared between threads (its calls run one after
another), and generators in different threads run at the same time; the
driver releases Python's lock while it talks to an instrument.
"""
import contextlib
import ctypes
import os
import shutil
import subprocess
import tempfile
import threading

from . import _setup
from ._functions import FUNCTIONS
from ._library import library
from ._setup import SETTING_UNITS, Difference, InstrumentErrors, SettingsFileError

__all__ = ["DriverError", "Generator", "FUNCTIONS", "discover_lan", "save_settings", "load_settings",
           "create_settings", "simulator", "ReplayError", "LIST_POINTS", "SETTING_UNITS", "Difference",
           "InstrumentErrors", "SettingsFileError"]

LIST_POINTS = 1601
_TEXT = "gbk"  # the driver's texts are in code page 936

_SCALARS = {
    "double": ctypes.c_double,
    "long": ctypes.c_long,
    "ulong": ctypes.c_ulong,
    "ushort": ctypes.c_ushort,
    "short": ctypes.c_short,
}


class DriverError(Exception):
    """A driver function failed: its result code, the driver's text for it, and
    the module and source line the error stack recorded for it."""

    def __init__(self, function, code, text, module, line):
        self.function = function
        self.code = code
        self.text = text
        self.module = module
        self.line = line
        super().__init__(f"{function}: {code} {text} ({module}, line {line})")


def _error_text(code):
    buf = ctypes.create_string_buffer(256)
    library().c.SmartGetErrorInfo(ctypes.c_long(code), buf)
    return buf.value.decode(_TEXT, "replace")


_STACK_SIZE = 20  # entries the driver's error stack holds


def _error_site(result):
    """Where the error stack recorded `result`: its newest entry with that code.
    Other threads record on the same stack, so the newest entry of all may be
    theirs; the stack is read under the driver's data lock."""
    lib = library().c
    stack = ctypes.c_char.in_dll(lib, "ErrorStatck")
    code = ctypes.c_long()
    kind = ctypes.c_ushort()
    module = ctypes.create_string_buffer(256)
    line = ctypes.c_int()
    count = ctypes.c_long()
    lib.ZQ5082_LockSharedData()
    try:
        lib.GetErrorCount(ctypes.byref(stack), ctypes.byref(count))
        for n in range(1, min(count.value, _STACK_SIZE) + 1):
            if lib.GetAppointErrorStack(ctypes.byref(stack), ctypes.c_long(n), ctypes.byref(code),
                                        ctypes.byref(kind), module, ctypes.byref(line)) != 0:
                break
            if code.value == result:
                return module.value.decode(_TEXT, "replace"), line.value
        lib.GetLastErrorStack(ctypes.byref(stack), ctypes.byref(code), ctypes.byref(kind), module,
                              ctypes.byref(line))
    finally:
        lib.ZQ5082_UnlockSharedData()
    return module.value.decode(_TEXT, "replace"), line.value


def _check(function, result):
    if result != 0:
        module, line = _error_site(result)
        raise DriverError(function, result, _error_text(result), module, line)
    return result


def _function(name, stdcall=True):
    lib = library()
    fn = getattr(lib.api if stdcall else lib.c, name)
    fn.restype = ctypes.c_long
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


class Generator:
    """One instrument: opened by resource name (or, from a discovery, the
    current instrument of the driver), closed by `close()` or the end of a
    `with` block."""

    def __init__(self, resource=None, *, reset=False, id_query=False, _current=False):
        self._handle = None
        self._current = _current
        # Closing waits for a call of another thread on this generator to end.
        self._lock = threading.RLock()
        if _current:
            return
        resource = resource or os.environ.get("ZQ5082_RESOURCE")
        if not resource:
            raise ValueError("no resource name given (nor ZQ5082_RESOURCE)")
        handle = ctypes.c_ulong()
        init = _function("ZQ5082_init", stdcall=False)
        _check("ZQ5082_init", init(ctypes.c_char_p(_encode(resource)), ctypes.c_ushort(int(id_query)),
                                   ctypes.c_ushort(int(reset)), ctypes.byref(handle)))
        self._handle = handle.value

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        with self._lock:
            if self._handle is not None:
                handle, self._handle = self._handle, None
                _check("ZQ5082_close", _function("ZQ5082_close")(ctypes.c_ulong(handle)))
            elif self._current:
                self._current = False
                _check("ZQ5082_close2", _function("ZQ5082_close2")(ctypes.c_ushort(0)))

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
            return _check("ZQ5082_" + name, _function("ZQ5082_" + name)(ctypes.c_ulong(self._handle), *args))

    def call(self, name, *values):
        """Calls a command function by name ("SetFreqCw", "QurFreqCw",
        "ExecPowSear"); a query returns what it read."""
        name = _normalise(name)
        role, vtype, _, _ = FUNCTIONS[name]
        if role == "exec":
            self._call(name)
            return None
        if role == "set":
            if vtype in _SCALARS:
                (value,) = values
                self._call(name, _SCALARS[vtype](value))
            elif vtype == "text":
                (value,) = values
                self._call(name, ctypes.c_char_p(_encode(value)))
            elif vtype == "lists":
                self.load_list(*values)
            elif vtype == "double_pair":
                first, second = values
                self._call(name, ctypes.c_double(first), ctypes.c_double(second))
            else:
                raise NotImplementedError(f"{name} takes {vtype} values")
            return None
        if vtype in _SCALARS:
            out = _SCALARS[vtype]()
            self._call(name, ctypes.byref(out))
            return out.value
        if vtype == "text":
            buf = ctypes.create_string_buffer(4096)
            self._call(name, buf)
            return buf.value.decode(_TEXT, "replace")
        if vtype == "double_array":
            buf = (ctypes.c_double * LIST_POINTS)()
            self._call(name, buf)
            return list(buf)
        raise NotImplementedError(f"{name} gives {vtype} values")

    def get(self, stem):
        """The query of a stem: gen.get("FreqCw") calls ZQ5082_QurFreqCw."""
        return self.call(stem if _is_name(stem) else "Qur" + stem)

    def set(self, stem, *values):
        """The set function of a stem: gen.set("PowLev", -10) calls ZQ5082_SetPowLev."""
        self.call(stem if _is_name(stem) else "Set" + stem, *values)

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
        arrays = [(ctypes.c_double * n)(*c) for c in columns]
        self._call("SetListSwepPara", *arrays, ctypes.c_long(n))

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
            _check(what + "DrvBasic", _function(what + "DrvBasic", stdcall=False)(ctypes.c_char_p(_encode(path))))
        else:
            _check("ZQ5082_" + what, _function("ZQ5082_" + what)(ctypes.c_ulong(self._handle),
                                                               ctypes.c_char_p(_encode(path))))

    def idn(self):
        return self.call("QurIdn")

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


# Properties for what people set most, where the driver has the function pair.
_PROPERTIES = {
    "frequency": ("FreqCw", float), "power": ("PowLev", float), "rf_on": ("OutpStat", bool),
    "mod_on": ("OutpModStat", bool), "alc_on": ("PowAlcStat", bool), "attenuation": ("PowAtt", int),
    "reference_frequency": ("FreqRef", float), "frequency_offset": ("FreqOffs", float),
    "power_offset": ("PowOffs", float),
    "sweep_start": ("SwpsFreqStar", float), "sweep_stop": ("SwpsFreqStop", float),
    "sweep_points": ("SwpsDots", int), "sweep_dwell": ("SwpsDwel", float),
    "am_on": ("AmStat", bool), "am_depth": ("AmDepth", float), "am_rate": ("AmRate", float),
    "fm_on": ("FmStat", bool), "fm_deviation": ("FmDev", float), "fm_rate": ("FmRate", float),
    "pm_on": ("PmStat", bool), "pm_deviation": ("PmOffs", float), "pm_rate": ("PmRate", float),
    "pulse_on": ("PulmStat", bool), "pulse_width": ("PulmWid", float), "pulse_period": ("PulmPer", float),
    "pulse_delay": ("PulmDelay", float),
}


def _make_property(stem, kind):
    def getter(self):
        return kind(self.get(stem))

    def setter(self, value):
        self.set(stem, int(bool(value)) if kind is bool else value)

    return property(getter, setter, doc=f"ZQ5082_Qur{stem} / ZQ5082_Set{stem}")


for _name, (_stem, _kind) in _PROPERTIES.items():
    if "Qur" + _stem in FUNCTIONS and "Set" + _stem in FUNCTIONS:
        setattr(Generator, _name, _make_property(_stem, _kind))


def discover_lan(host, port=5025):
    """Finds the generator at host:port over a raw socket and returns it as
    the driver's current instrument."""
    _check("SearchSignalGenTcp", _function("SearchSignalGenTcp")(ctypes.c_char_p(_encode(host)), ctypes.c_int(port)))
    return Generator(_current=True)


def save_settings(path):
    """Saves the driver's whole parameter store as an init file."""
    _check("SaveInitFileDrvBasic", _function("SaveInitFileDrvBasic", stdcall=False)(ctypes.c_char_p(_encode(path))))


def load_settings(path):
    """Loads an init file into the driver's parameter store (nothing is sent)."""
    _check("LoadInitFileDrvBasic", _function("LoadInitFileDrvBasic", stdcall=False)(ctypes.c_char_p(_encode(path))))


def create_settings(path):
    """Resets the parameter store to its defaults and saves it as an init file."""
    _check("CreatInitFileDrvBasic",
           _function("CreatInitFileDrvBasic", stdcall=False)(ctypes.c_char_p(_encode(path))))


def _simulator_path():
    explicit = os.environ.get("ZQ5082_SIM")
    if explicit:
        return explicit
    found = shutil.which("zq5082-sim")
    if found:
        return found
    lib = os.path.dirname(os.path.abspath(library().path))
    # On Windows the kit puts the simulator beside the DLL.
    for guess in (os.path.join(lib, "..", "bin", "zq5082-sim"), os.path.join(lib, "sim", "zq5082-sim"),
                  os.path.join(lib, "zq5082-sim.exe")):
        if os.path.exists(guess):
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


@contextlib.contextmanager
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
        args += ["--record", os.fspath(record)]
    if replay is not None:
        args += ["--replay", os.fspath(replay)]
        if tolerance is not None:
            args += ["--replay-tolerance", repr(float(tolerance))]
        if timing:
            args.append("--replay-timing")
        if complete:
            args.append("--replay-complete")
    # The replay's report comes on stderr; a file, so a talkative simulator never blocks on a full pipe.
    report = tempfile.TemporaryFile(mode="w+") if replay is not None else None
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=report, stdin=subprocess.DEVNULL, text=True)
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
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        process.stdout.close()
        if report is not None:
            report.seek(0)
            text = report.read().strip()
            report.close()
            if process.returncode == 3:
                raise ReplayError(text, 3)
