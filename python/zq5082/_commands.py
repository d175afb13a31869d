"""The programs a self-contained wheel carries, on the environment's PATH.

The wheel made by `make wheel` holds the driver's library, the command line
`zq5082` and the simulator `zq5082-sim` inside the package; its entry points
`zq5082` and `zq5082-sim` run them with the library beside them found first.
"""
import os
import sys


def _run(name):
    here = os.path.dirname(os.path.abspath(__file__))
    program = os.path.join(here, name)
    if not os.access(program, os.X_OK):
        sys.stderr.write("%s: this installation of the zq5082 package does not carry %s "
                         "(the wheel made by `make wheel` does)\n" % (name, name))
        return 127
    env = dict(os.environ)
    given = env.get("LD_LIBRARY_PATH")
    env["LD_LIBRARY_PATH"] = here + (os.pathsep + given if given else "")
    os.execve(program, [name] + sys.argv[1:], env)
    return 127  # not reached


def cli():
    """`zq5082`: the command line."""
    return _run("zq5082")


def sim():
    """`zq5082-sim`: the simulator."""
    return _run("zq5082-sim")
