"""Exit statuses when standard output cannot be written: a full disk, a
closed descriptor, a broken pipe while SIGPIPE is ignored. The run stops at
the first failed write, says "rill: standard output: REASON" on standard
error once and exits with status 1; with SIGPIPE at its default the process
ends by that signal. A signal ends rill also when its output is a pipe that
nobody reads: what the pipe cannot take is dropped.

usage: output_test.py RILL
"""
import fcntl
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Checks, Scratch  # noqa: E402

# Prints for ever: only a failed write can end it.
ENDLESS = """loop:
print "line"
goto loop:
"""

# One line printed, then a file written, then more lines; the marker shows
# whether the run went on past the failed write.
PRINT_THEN_FILE = """print "hello"
a["1"]="kept"
fwrite a,"f.txt",1
fwrite a,"after.txt",1
"""


# Prints a few lines, which wait in rill's buffer, then computes for ever.
PRINT_THEN_SPIN = """for i=1 to 200
print "waiting in the buffer "+i
next
spin:
n=n+1
goto spin:
"""


def full_pipe():
    """A pipe already full that nobody reads: (read end, write end). Its
    write end is blocking, as a shell's pipe is."""
    r, w = os.pipe()
    flags = fcntl.fcntl(w, fcntl.F_GETFL)
    fcntl.fcntl(w, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    try:
        while True:
            os.write(w, b"x" * 4096)
    except BlockingIOError:
        pass
    fcntl.fcntl(w, fcntl.F_SETFL, flags)
    return r, w


def stopped_reader(checks, s):
    """SIGTERM while the output waiting in the buffer cannot be written: the
    handler used to wait for the pipe with every signal blocked, for ever."""
    s.write("script.rill", PRINT_THEN_SPIN)
    for args in ([], ["--encoding=utf-8"]):
        r, w = full_pipe()
        try:
            rill = subprocess.Popen([s.rill] + args + ["script.rill"], cwd=s.dir, stdout=w,
                                    stderr=subprocess.DEVNULL)
            # Long enough for the prints; the check does not depend on it.
            time.sleep(0.5)
            rill.send_signal(signal.SIGTERM)
            try:
                status = rill.wait(20)
            except subprocess.TimeoutExpired:
                rill.kill()
                status = rill.wait()
                status = "still running 20 s after SIGTERM"
            checks.check(status == -signal.SIGTERM, "a pipe nobody reads %s: SIGTERM ends rill" % args,
                         str(status))
        finally:
            os.close(r)
            os.close(w)


def ignore_sigpipe():
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


def main():
    checks = Checks()
    s = Scratch(sys.argv[1])
    try:
        with open("/dev/full", "wb") as full:
            status, _, err = s.run(ENDLESS, stdout=full)
            checks.check(status == 1, "/dev/full: status 1", str(status))
            checks.check(err == b"rill: standard output: No space left on device\n",
                         "/dev/full: one line on standard error", repr(err))
            # The usage text too.
            p = subprocess.run([s.rill, "--help"], stdout=full, stderr=subprocess.PIPE)
            checks.check(p.returncode == 1 and p.stderr.startswith(b"rill: standard output:"),
                         "--help into /dev/full fails", repr((p.returncode, p.stderr)))

        # A closed standard output: the file opened next does not take its
        # number, so what is printed never lands in it.
        status, _, err = s.run(PRINT_THEN_FILE, stdout=subprocess.DEVNULL,
                               preexec_fn=lambda: os.close(1))
        checks.check(status == 1, "closed: status 1", str(status))
        checks.check(err == b"rill: standard output: Bad file descriptor\n",
                     "closed: the reason", repr(err))
        checks.check(s.read("f.txt") == b"kept\r\n", "closed: the file holds its line only",
                     repr(s.read("f.txt")))
        checks.check(not os.path.exists(s.path("after.txt")), "closed: the run stopped at the failed write")
        # Nothing printed: nothing failed.
        status, _, err = s.run('a["1"]=1\nfwrite a,"g.txt",1\n', stdout=subprocess.DEVNULL,
                               preexec_fn=lambda: os.close(1))
        checks.check(status == 0 and err == b"", "closed, nothing printed: status 0", repr((status, err)))

        # A reader that goes away: with SIGPIPE ignored the write fails.
        for ignored in (True, False):
            s.write("script.rill", ENDLESS)
            rill = subprocess.Popen([s.rill, "script.rill"], cwd=s.dir, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE,
                                    preexec_fn=ignore_sigpipe if ignored else None)
            rill.stdout.read(100)
            rill.stdout.close()
            try:
                status = rill.wait(30)
            except subprocess.TimeoutExpired:
                rill.kill()
                status = rill.wait()
            err = rill.stderr.read()
            rill.stderr.close()
            if ignored:
                checks.check(status == 1, "broken pipe, SIGPIPE ignored: status 1", str(status))
                checks.check(err == b"rill: standard output: Broken pipe\n", "broken pipe: the reason", repr(err))
            else:
                checks.check(status == -signal.SIGPIPE, "broken pipe: ended by SIGPIPE", str(status))
                checks.check(err == b"", "broken pipe: nothing on standard error", repr(err))
        stopped_reader(checks, s)
    finally:
        s.close()
    checks.finish()


if __name__ == "__main__":
    main()
