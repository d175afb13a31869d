"""Finds and loads the driver's shared library."""
import ctypes
import ctypes.util
import glob
import os
import sys
import threading

_WINDOWS = sys.platform.startswith("win")


def _candidates():
    explicit = os.environ.get("ZQ5082_LIBRARY")
    if explicit:
        yield explicit
        return
    here = os.path.dirname(os.path.abspath(__file__))
    if _WINDOWS:
        yield os.path.join(here, "ZQ5082drive.dll")
    else:
        for path in sorted(glob.glob(os.path.join(here, "libZQ5082drive.so*"))):
            yield path
        # An installed tree: PREFIX/lib/python3/dist-packages/zq5082 beside PREFIX/lib.
        installed = os.path.join(here, os.pardir, os.pardir, os.pardir, "libZQ5082drive.so.0")
        if os.path.exists(installed):
            yield os.path.normpath(installed)
    found = ctypes.util.find_library("ZQ5082drive")
    if found:
        yield found
    yield "ZQ5082drive.dll" if _WINDOWS else "libZQ5082drive.so.0"


class Library:
    """The loaded library: `api` serves the functions of the API's calling
    convention (stdcall on 32-bit Windows), `c` the C-convention ones."""

    def __init__(self):
        errors = []
        for path in _candidates():
            try:
                self.c = ctypes.CDLL(path)
                self.api = ctypes.WinDLL(path) if _WINDOWS else self.c
                self.path = path
                return
            except OSError as exc:
                errors.append(f"{path}: {exc}")
        raise OSError("the ZQ5082drive library was not found (set ZQ5082_LIBRARY to its path): "
                      + "; ".join(errors))


_loaded = None
_loading = threading.Lock()


def library():
    global _loaded
    if _loaded is None:
        with _loading:
            if _loaded is None:
                _loaded = Library()
    return _loaded
