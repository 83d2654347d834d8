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
    def __init__(self, rill, args=(), cwd=None, stdout=None, preexec_fn=None, env=None,
                 term="dumb", home=None, state=None, controlling=False, stderr=None):
        """stdout: where standard output goes instead of the terminal (an
        open file), stderr likewise (by default nowhere); preexec_fn: run in the child before rill starts; env:
        the child's environment (this process's when None). Whatever env
        says, TERM is term ("dumb": the line editor stays off and lines are
        read as plain reads) and HOME and XDG_STATE_HOME are home and state
        (by default a fresh temporary folder and a folder in it), so that no
        history file of the user's is touched. controlling: the terminal
        becomes rill's controlling terminal, so that Ctrl-C sends it
        SIGINT."""
        self.master, self.slave = os.openpty()
        self.original = termios.tcgetattr(self.slave)
        self.home = tempfile.mkdtemp(prefix="rill-home-")
        environment = dict(os.environ if env is None else env)
        settings = {"TERM": term, "HOME": self.home if home is None else home,
                    "XDG_STATE_HOME": os.path.join(self.home, "state") if state is None else state}
        for name, value in settings.items():
            if value:
                environment[name] = value
            else:
                environment.pop(name, None)
        self.controlling = controlling
        self.preexec_fn = preexec_fn
        self.proc = subprocess.Popen(
            [os.path.abspath(rill)] + list(args),
            stdin=self.slave,
            stdout=self.slave if stdout is None else stdout,
            stderr=subprocess.DEVNULL if stderr is None else stderr,
            cwd=cwd,
            env=environment,
            start_new_session=True,
            preexec_fn=self.child_setup,
        )
        self.seen = b""

    def child_setup(self):
        """In the child, before rill starts."""
        if self.controlling:
            # Standard input becomes its controlling terminal.
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        if self.preexec_fn is not None:
            self.preexec_fn()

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
