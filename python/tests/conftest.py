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


@pytest.fixture
def gen(resource):
    with zq5082.Generator(resource) as g:
        g.execute("SetCls")
        yield g
