"""Runs rill on a pseudo-terminal: type into it, read what it shows, look at
the terminal's settings. Used by the *_test.py files beside it."""
import fcntl
import os
import select
import shutil
import subprocess
import sys
import tempfile
import re
import termios
import time


class Screen:
    """What a terminal of one size shows after the bytes written to it: the
    characters, the cursor moves of the line editor (CR, LF, BS, cursor up,
    down, left and right, erase to the end of the line or screen), lines
    that wrap at the right edge. Colours and modes are passed over; a
    narrower window cuts its lines, as xterm does."""

    SEQUENCE = re.compile(rb"\x1b\[([0-9;?]*)([@-~])")

    def __init__(self, columns=80, rows=24):
        self.columns, self.rows = columns, rows
        self.lines = [[] for _ in range(rows)]
        self.row = self.column = 0
        self.pending = b""

    def resize(self, columns, rows=24):
        self.lines = [line[:columns] for line in self.lines]
        self.columns, self.rows = columns, rows
        self.column = min(self.column, columns - 1)

    def down(self):
        if self.row + 1 < self.rows:
            self.row += 1
        else:
            self.lines = self.lines[1:] + [[]]

    def put(self, c):
        if self.column >= self.columns:
            self.column = 0
            self.down()
        line = self.lines[self.row]
        line.extend(" " * (self.column + 1 - len(line)))
        line[self.column] = c
        self.column += 1

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1B:
                m = self.SEQUENCE.match(data, i)
                if m is None:
                    if len(data) - i < 16 and b"\x1b" not in data[i + 1:]:
                        self.pending = data[i:]
                        return
                    i += 1
                    continue
                self.control(m.group(1), m.group(2))
                i = m.end()
                continue
            if b >= 0x80:
                n = 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                if len(data) - i < n:
                    self.pending = data[i:]
                    return
                self.put(data[i:i + n].decode("utf-8", "replace"))
                i += n
                continue
            if b == 0x0D:
                self.column = 0
            elif b == 0x0A:
                self.down()
            elif b == 0x08:
                self.column = max(0, min(self.column, self.columns) - 1)
            elif b >= 0x20 and b != 0x7F:
                self.put(chr(b))
            i += 1

    def control(self, parameters, final):
        n = int(parameters) if parameters.isdigit() else 1
        if final == b"A":
            self.row = max(0, self.row - n)
        elif final == b"B":
            self.row = min(self.rows - 1, self.row + n)
        elif final == b"C":
            self.column = min(self.columns - 1, self.column + n)
        elif final == b"D":
            self.column = max(0, min(self.column, self.columns) - n)
        elif final in (b"K", b"J"):
            del self.lines[self.row][self.column:]
            if final == b"J":
                for r in range(self.row + 1, self.rows):
                    self.lines[r] = []

    def text(self):
        """The lines shown, blanks at their ends and empty lines at the end
        left out."""
        shown = ["".join(line).rstrip() for line in self.lines]
        while shown and not shown[-1]:
            shown.pop()
        return shown

    def cursor_line(self):
        return "".join(self.lines[self.row]).rstrip()


class Session:
    def __init__(self, rill, args=(), cwd=None, stdout=None, preexec_fn=None, env=None,
                 term="dumb", home=None, state=None, controlling=False, stderr=None, stdin=None):
        """stdout: where standard output goes instead of the terminal (an
        open file), stderr likewise (by default nowhere), stdin likewise (by
        default the terminal); preexec_fn: run in the child before rill starts; env:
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
            stdin=self.slave if stdin is None else stdin,
            stdout=self.slave if stdout is None else stdout,
            stderr=subprocess.DEVNULL if stderr is None else stderr,
            cwd=cwd,
            env=environment,
            start_new_session=True,
            preexec_fn=self.child_setup,
        )
        self.seen = b""
        self.screen = Screen()

    def child_setup(self):
        """In the child, before rill starts."""
        if self.controlling:
            # Standard input becomes its controlling terminal.
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        if self.preexec_fn is not None:
            self.preexec_fn()

    def wait_for_input(self, timeout=10.0):
        """Waits until rill is blocked reading or polling for input (read,
        poll, ppoll, select or pselect6 in /proc/PID/syscall, x86-64
        numbers): the keys typed from then on find the terminal set up for
        them. Falls back to a short pause where that cannot be read."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open("/proc/%d/syscall" % self.proc.pid) as f:
                    first = f.read().split()[0]
            except (OSError, IndexError):
                time.sleep(0.3)
                return
            if first.isdigit() and int(first) in (0, 7, 23, 270, 271):
                return
            time.sleep(0.01)

    def type(self, text):
        os.write(self.master, text.encode() if isinstance(text, str) else text)

    def read_some(self, wait):
        """Reads what the terminal sends within wait seconds into seen and
        the screen: True when something came, None when nothing did, False
        when the terminal closed."""
        ready, _, _ = select.select([self.master], [], [], max(0.0, wait))
        if not ready:
            return None
        try:
            chunk = os.read(self.master, 4096)
        except OSError:
            return False
        if not chunk:
            return False
        self.seen += chunk
        self.screen.feed(chunk)
        return True

    def wait_for(self, done, timeout):
        """Reads until done() holds; False at the timeout or when the
        terminal closes."""
        deadline = time.monotonic() + timeout
        while not done():
            left = deadline - time.monotonic()
            if left <= 0 or self.read_some(left) is False:
                return False
        return True

    def read_until(self, wanted, timeout=5.0):
        """Reads until wanted appears after what was read before; returns the
        bytes read up to and including it, or None at the timeout."""
        wanted = wanted.encode() if isinstance(wanted, str) else wanted
        if not self.wait_for(lambda: wanted in self.seen, timeout):
            return None
        end = self.seen.index(wanted) + len(wanted)
        got, self.seen = self.seen[:end], self.seen[end:]
        return got

    def settle(self, quiet=0.3, timeout=5.0):
        """Reads until the terminal has been sent nothing for quiet seconds
        (or timeout seconds have passed); returns what was read."""
        start = len(self.seen)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.read_some(quiet):
            pass
        return self.seen[start:]

    def until_screen(self, wanted, timeout=5.0):
        """Reads until the screen shows a line that is wanted (a text), or
        until wanted(screen) holds, then until the terminal is quiet; True
        when it then still does."""
        test = wanted if callable(wanted) else (lambda screen: wanted in screen.text())
        if not self.wait_for(lambda: test(self.screen), timeout):
            return False
        self.settle(quiet=0.2)
        return test(self.screen)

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
