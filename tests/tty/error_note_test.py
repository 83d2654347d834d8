"""The note after a run: when a script's run wrote error reports in mode 1
(standard output) and standard error is a terminal, one line there at the
end says how many and names rill --check; with standard error elsewhere,
in mode 3, or with no error, there is none.

usage: error_note_test.py RILL
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal import Checks  # noqa: E402

NOTE = b"rill: 2 errors were reported; rill --check bad.rill explains the mistakes it finds without running the script\r\n"


def run(rill, folder, args, stderr_terminal):
    """Runs rill with standard output to a file; gives what a terminal on
    standard error (or a pipe) received and the exit status."""
    master, slave = os.openpty() if stderr_terminal else os.pipe()
    with open(os.path.join(folder, "out"), "wb") as out:
        proc = subprocess.Popen([rill] + args, cwd=folder, stdin=subprocess.DEVNULL, stdout=out, stderr=slave)
    os.close(slave)
    got = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal's other side closed
            break
        if not chunk:
            break
        got += chunk
    os.close(master)
    return got, proc.wait()


def main():
    rill = os.path.abspath(sys.argv[1])
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="rill-note-") as folder:
        with open(os.path.join(folder, "bad.rill"), "w") as f:
            f.write("prnt 1\ngoto nowhere\nprint 5\n")
        with open(os.path.join(folder, "good.rill"), "w") as f:
            f.write("print 5\n")
        got, status = run(rill, folder, ["bad.rill"], True)
        checks.check(got == NOTE and status == 0, "two reports on standard output, the note on the terminal", repr(got))
        with open(os.path.join(folder, "out"), "rb") as f:
            checks.check(f.read().count(b"ERROR line:") == 2, "the reports themselves unchanged")
        got, status = run(rill, folder, ["bad.rill"], False)
        checks.check(got == b"", "no note into a pipe", repr(got))
        got, status = run(rill, folder, ["--errors=stderr", "bad.rill"], True)
        checks.check(NOTE not in got and got.count(b"ERR") == 2, "no note in mode 3", repr(got))
        got, status = run(rill, folder, ["good.rill"], True)
        checks.check(got == b"", "no note without an error", repr(got))
    checks.finish()


if __name__ == "__main__":
    main()
