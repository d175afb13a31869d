"""What the simulator checks share: reading a child's first lines within a time
and stopping it, every wait bounded."""
import os
import select
import signal
import subprocess
import time


def read_lines(stream, count, timeout):
    """The first `count` lines of a pipe, or fewer if they do not come in time."""
    deadline = time.monotonic() + timeout
    data = b""
    fd = stream.fileno()
    while data.count(b"\n") < count:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            break
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        data += chunk
    return [line.decode(errors="replace") for line in data.split(b"\n")[:count] if line]


def stop(proc, sig=signal.SIGTERM):
    """Ends the child (with `sig`, then by force after 5 s); its exit status."""
    if proc.poll() is None:
        proc.send_signal(sig)
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=5)
    return proc.returncode
