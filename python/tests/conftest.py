"""Fixtures the package's tests share: the driver's pauses recorded instead of
waited for, a simulator per test module and a generator on it."""
import ctypes
import os

import pytest

import zq5082
from zq5082._library import library

DELAY = ctypes.CFUNCTYPE(None, ctypes.c_double)


@pytest.fixture
def recorded_delays():
    """The driver's pauses are recorded instead of waited for; pop-ups go nowhere."""
    seen = []
    handler = DELAY(seen.append)
    library().c.SetDelayHandler(handler)
    os.environ["ZQ5082_POPUP"] = "off"
    yield seen
    library().c.SetDelayHandler(None)


@pytest.fixture(scope="module")
def resource():
    with zq5082.simulator() as name:
        yield name


def clear_error_stack():
    """The driver's error stack empty: it skips a code its newest entry holds,
    so what an earlier test left would change what a test's failure pushes."""
    lib = library().c
    lib.ClearErrorStack(ctypes.byref(ctypes.c_char.in_dll(lib, "ErrorStatck")))


@pytest.fixture
def gen(resource):
    with zq5082.Generator(resource) as g:
        g.execute("SetCls")
        clear_error_stack()
        yield g
