"""What the zq5082 end-to-end scripts share: run the tool, check one case of
it (its status, stdout, stderr, and what the simulator holds afterwards, read
with a raw query) and keep the failures in words."""
import os
import subprocess


class Cases:
    def __init__(self, zq):
        self.zq = zq
        self.failures = []

    def run(self, *args, env=None, input=None):
        """(status, stdout, stderr) of `zq5082 ARGS`, both texts stripped; stdin empty unless given."""
        full = dict(os.environ, **(env or {}))
        p = subprocess.run([self.zq, *args], capture_output=True, text=True, env=full, timeout=120,
                           input=input if input is not None else "")
        return p.returncode, p.stdout.strip(), p.stderr.strip()

    def check(self, args, status=0, out=None, err=(), no_err=(), then=None, env=None, input=None):
        """status (None: any), stdout equal to out, stderr holding each of err
        (one text or several) and none of no_err, then (QUERY, REPLY) of the
        simulator; what differs is kept as one failure."""
        code, stdout, stderr = self.run(*args, env=env, input=input)
        problems = []
        if status is not None and code != status:
            problems.append(f"status {code}, not {status}")
        if out is not None and stdout != out:
            problems.append(f"stdout {stdout!r}, not {out!r}")
        for text in (err,) if isinstance(err, str) else err:
            if text not in stderr:
                problems.append(f"stderr {stderr!r} lacks {text!r}")
        for text in no_err:
            if text in stderr:
                problems.append(f"stderr {stderr!r} has {text!r}")
        if then is not None:
            query, expected = then
            _, seen, _ = self.run("scpi", query)
            if seen != expected:
                problems.append(f"the simulator answers {query} with {seen!r}, not {expected!r}")
        if problems:
            self.failures.append(f"zq5082 {' '.join(args)}: " + "; ".join(problems))
