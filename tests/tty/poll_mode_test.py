"""Poll mode on a real terminal: with system.io.inputblock set to 0, input
returns at once when no key is waiting and takes a typed key without echo;
blocking mode, and the end of the run, give the terminal its settings back.

usage: poll_mode_test.py RILL
"""
import os
import shutil
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal import Checks, Session  # noqa: E402

SCRIPT = """system.io.inputblock="0"
print "string"
input s
print "read["+s+"]"
system.io.inputblock=0
print "poll"
input k
print "got["+k+"]"
sleep 500
input k
print "key["+k+"]"
system.io.inputblock=1
print "blocking"
input s
print "line["+s+"]"
system.io.inputblock=0
print "poll again"
"""

# The mode set by a line run again and again (its later passes take the
# steady path): the terminal follows it before the next line, a sleep, ends.
LOOP_SCRIPT = """m=1
for i=1 to 4
m=1-m
print "copy"
system.io.inputblock=m
sleep 700
print "remainder"
system.io.inputblock=i%2
sleep 700
next i
"""


def raw(flags):
    return not (flags & termios.ICANON) and not (flags & termios.ECHO)


def cooked(flags):
    return bool(flags & termios.ICANON) and bool(flags & termios.ECHO)


def main():
    checks = Checks()
    work = tempfile.mkdtemp(prefix="rill-tty-")
    try:
        with open(os.path.join(work, "poll.rill"), "w") as f:
            f.write(SCRIPT)
        s = Session(sys.argv[1], ["poll.rill"], cwd=work)
        try:
            checks.check(cooked(s.original[3]), "the terminal starts in canonical mode with echo")
            # The loop reads the variable's number cell: a string leaves it at 1.
            checks.check(s.read_until("string\r\n") is not None, "a string value")
            checks.check(s.local_flags() == s.original[3], "a string value keeps blocking mode")
            s.type("q\n")
            got = s.read_until("]\r\n")
            checks.check(got == b"q\r\nread[q]\r\n", "a blocking read is echoed", repr(got))
            checks.check(s.read_until("poll\r\n") is not None, "poll mode selected")
            checks.check(raw(s.local_flags()), "poll mode: no echo, no canonical mode")
            # No key is waiting: input returns at once with the empty string.
            got = s.read_until("]\r\n", timeout=2.0)
            checks.check(got == b"got[]\r\n", "input returns at once", repr(got))
            # A key typed during the sleep is taken by the next input, not echoed.
            s.type("x")
            got = s.read_until("]\r\n", timeout=3.0)
            checks.check(got == b"key[x]\r\n", "a waiting key is read without echo", repr(got))
            checks.check(s.read_until("blocking\r\n") is not None, "blocking mode selected")
            checks.check(s.local_flags() == s.original[3], "blocking mode restores the settings")
            s.type("abc\n")
            got = s.read_until("]\r\n")
            checks.check(got == b"abc\r\nline[abc]\r\n", "a blocking read is echoed", repr(got))
            checks.check(s.read_until("poll again\r\n") is not None, "poll mode again at the end")
            checks.check(s.wait() == 0, "the script ends with status 0")
            checks.check(s.local_flags() == s.original[3], "the end of the run restores the settings")
        finally:
            s.close()
        with open(os.path.join(work, "loop.rill"), "w") as f:
            f.write(LOOP_SCRIPT)
        s = Session(sys.argv[1], ["loop.rill"], cwd=work)
        try:
            # (m is 0, 1, 0, 1 and i%2 is 1, 0, 1, 0.)
            for n in range(8):
                what = "pass %d, %s" % (n // 2 + 1, "a copy" if n % 2 == 0 else "a remainder")
                checks.check(s.read_until("copy" if n % 2 == 0 else "remainder") is not None, what)
                time.sleep(0.35)
                flags = s.local_flags()
                if (n // 2 + n) % 2 == 0:
                    checks.check(raw(flags), what + ": poll mode during the sleep")
                else:
                    checks.check(flags == s.original[3], what + ": blocking mode during the sleep")
            checks.check(s.wait() == 0, "the loop ends with status 0")
        finally:
            s.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    checks.finish()


if __name__ == "__main__":
    main()
