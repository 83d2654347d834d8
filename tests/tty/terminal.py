"""Runs rill on a pseudo-terminal: type into it, read what it shows, look at
the terminal's settings. Used by the *_test.py files beside it."""
import os
import select
import subprocess
import sys
import termios
import time


class Session:
    def __init__(self, rill, args=(), cwd=None, stdout=None, preexec_fn=None, env=None):
        """stdout: where standard output goes instead of the terminal (an
        open file); preexec_fn: run in the child before rill starts; env:
        the child's environment (this process's when None)."""
        self.master, self.slave = os.openpty()
        self.original = termios.tcgetattr(self.slave)
        self.proc = subprocess.Popen(
            [os.path.abspath(rill)] + list(args),
            stdin=self.slave,
            stdout=self.slave if stdout is None else stdout,
            stderr=subprocess.DEVNULL,
            cwd=cwd,
            env=env,
            start_new_session=True,
            preexec_fn=preexec_fn,
        )
        self.seen = b""

    def type(self, text):
        os.write(self.master, text.encode())

    def read_until(self, wanted, timeout=5.0):
        """Reads until wanted appears after what was read before; returns the
        bytes read up to and including it, or None at the timeout."""
        wanted = wanted.encode() if isinstance(wanted, str) else wanted
        deadline = time.monotonic() + timeout
        while wanted not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return None
            if not chunk:
                return None
            self.seen += chunk
        end = self.seen.index(wanted) + len(wanted)
        got, self.seen = self.seen[:end], self.seen[end:]
        return got

    def local_flags(self):
        return termios.tcgetattr(self.slave)[3]

    def wait(self, timeout=5.0):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print("FAIL %s %s" % (what, detail))

    def finish(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        sys.exit(0 if self.failed == 0 and self.passed > 0 else 1)
