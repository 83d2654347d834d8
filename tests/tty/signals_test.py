"""Signals on a real terminal. Every signal whose default action ends the
process ends rill with that signal, after giving the terminal back its
settings (poll mode had changed them) and writing out what standard output
held; a signal that the parent set to be ignored stays ignored.

usage: signals_test.py RILL
"""
import fcntl
import os
import shutil
import signal
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal import Checks, Session  # noqa: E402

# Poll mode (the terminal without echo and canonical mode), a line printed
# without a line end, then a loop that prints nothing more.
BUSY = """system.io.inputblock=0
input k
output "partial"
for i=1 to 100000000
next i
"""

# Blocking reads: the signals arrive while it waits for a line.
WAITING = """print "waiting"
input a
print "got "+a
"""

ENDING = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT,
          signal.SIGPIPE, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM]


def ignore(signals):
    def setup():
        for sig in signals:
            signal.signal(sig, signal.SIG_IGN)
    return setup


def controlling_terminal():
    # The terminal on standard input becomes the session's own, so that
    # keys such as Ctrl-C send their signals.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def wait_for_raw(s, timeout=5.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not s.local_flags() & termios.ECHO:
            return True
        time.sleep(0.01)
    return False


def main():
    checks = Checks()
    work = tempfile.mkdtemp(prefix="rill-tty-")
    try:
        for name, text in (("busy.rill", BUSY), ("waiting.rill", WAITING)):
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        for sig in ENDING:
            what = signal.Signals(sig).name
            out_path = os.path.join(work, "out.txt")
            with open(out_path, "wb") as out:
                s = Session(sys.argv[1], ["busy.rill"], cwd=work, stdout=out)
            try:
                checks.check(wait_for_raw(s), what + ": poll mode took the terminal")
                time.sleep(0.1)
                s.proc.send_signal(sig)
                status = s.wait()
                checks.check(status == -sig, what + ": ends the process with the signal", str(status))
                checks.check(s.local_flags() == s.original[3], what + ": terminal settings restored")
                with open(out_path, "rb") as f:
                    got = f.read()
                checks.check(got == b"partial", what + ": buffered output written", repr(got))
            finally:
                s.close()
        # Ignored by the parent: they change nothing, the read goes on.
        ignored = [signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGTERM, signal.SIGPIPE]
        s = Session(sys.argv[1], ["waiting.rill"], cwd=work, preexec_fn=ignore(ignored))
        try:
            checks.check(s.read_until("waiting\r\n") is not None, "ignored: the script runs")
            for sig in ignored:
                s.proc.send_signal(sig)
            time.sleep(0.2)
            checks.check(s.proc.poll() is None, "ignored signals leave the process running")
            s.type("x\n")
            checks.check(s.read_until("got x\r\n") is not None, "ignored: the read goes on")
            checks.check(s.wait() == 0, "ignored: the run ends normally")
        finally:
            s.close()
        # Ctrl-C and Ctrl-\ typed on the terminal reach the process group.
        for key, sig in (("\x03", signal.SIGINT), ("\x1c", signal.SIGQUIT)):
            s = Session(sys.argv[1], ["waiting.rill"], cwd=work, preexec_fn=controlling_terminal)
            try:
                checks.check(s.read_until("waiting\r\n") is not None, "key: the script runs")
                s.type(key)
                status = s.wait()
                checks.check(status == -sig, "key %r ends the run with %s" % (key, signal.Signals(sig).name), str(status))
            finally:
                s.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    checks.finish()


if __name__ == "__main__":
    main()
