"""Runs rill on a pseudo-terminal: type into it, read what it shows, look at
the terminal's settings. Used by the *_test.py files beside it."""
import fcntl
import os
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time


class Session:
    def __init__(self, rill, args=(), cwd=None, env=None, controlling=False):
        """env: variables set for rill on top of the test's own. TERM is
        "dumb" unless env gives one, so that lines are read as plain reads
        (the line editor stays off); HOME and XDG_STATE_HOME point into a
        fresh temporary folder unless env gives them. controlling: the
        terminal becomes rill's controlling terminal, so that Ctrl-C sends
        it SIGINT."""
        self.master, self.slave = os.openpty()
        self.original = termios.tcgetattr(self.slave)
        self.home = tempfile.mkdtemp(prefix="rill-home-")
        environment = dict(os.environ)
        environment["TERM"] = "dumb"
        environment["HOME"] = self.home
        environment["XDG_STATE_HOME"] = os.path.join(self.home, "state")
        environment.update(env or {})
        environment = {k: v for k, v in environment.items() if v is not None}
        self.proc = subprocess.Popen(
            [os.path.abspath(rill)] + list(args),
            stdin=self.slave,
            stdout=self.slave,
            stderr=subprocess.DEVNULL,
            cwd=cwd,
            env=environment,
            start_new_session=True,
            preexec_fn=take_terminal if controlling else None,
        )
        self.seen = b""

    def type(self, text):
        os.write(self.master, text.encode() if isinstance(text, str) else text)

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
        shutil.rmtree(self.home, ignore_errors=True)


def take_terminal():
    """In the child: standard input becomes its controlling terminal."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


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
