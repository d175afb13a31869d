"""The package from several threads: one Generator shared by threads, and a
generator per thread, each thread checking every value it reads."""
import threading

import pytest

import zq5082
from conftest import clear_error_stack

ROUNDS = 200


def _run(workers):
    errors = []

    def guarded(work):
        try:
            work()
        except Exception as exc:  # the test reports it below
            errors.append(exc)

    threads = [threading.Thread(target=guarded, args=(w,)) for w in workers]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors, errors


@pytest.fixture
def two_resources():
    with zq5082.simulator() as first, zq5082.simulator() as second:
        yield first, second


def test_a_shared_generator_gives_each_thread_its_own_replies(two_resources):
    with zq5082.Generator(two_resources[0]) as gen:
        gen.frequency = 2.5e9
        powers = [-10.0 - i * 0.25 for i in range(ROUNDS)]

        def identities():
            for _ in range(ROUNDS):
                assert "ZQ5082K" in gen.idn()

        def frequencies():
            for _ in range(ROUNDS):
                assert gen.frequency == 2.5e9

        def power_sets():
            for p in powers:
                gen.power = p

        _run([identities, frequencies, power_sets])
        assert gen.power in powers


def test_a_generator_per_thread_reads_back_its_own_values(two_resources):
    gens = [zq5082.Generator(r) for r in two_resources]
    try:
        def drive(gen, base):
            def work():
                for i in range(ROUNDS):
                    f = base + i * 1000.0
                    gen.frequency = f
                    assert gen.frequency == f
            return work

        _run([drive(g, 1e9 + k * 1e8) for k, g in enumerate(gens)])
    finally:
        for g in gens:
            g.close()


def test_a_driver_error_names_where_its_own_failure_was_recorded(two_resources):
    with zq5082.Generator(two_resources[0]) as gen:
        clear_error_stack()
        with pytest.raises(zq5082.DriverError) as failure:
            gen.set("AlcBw", 9)
        assert failure.value.code == -10003
        assert failure.value.module == "ZQ5082drv"
        assert gen.power != 25
