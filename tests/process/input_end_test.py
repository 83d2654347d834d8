"""The calculator ends at the end of standard input with status 0, whether
the last line has its line end or not, and whether standard input is a
pipe, a file, empty or closed.

usage: input_end_test.py RILL
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Checks, Scratch  # noqa: E402


def main():
    checks = Checks()
    s = Scratch(sys.argv[1])
    try:
        for given, shown in ((b"1+2\n", b">3\n>"), (b"1+2", b">3\n>"), (b"x=4\n\n=x*x\n", b">>>16\n>"),
                             (b"", b">")):
            p = subprocess.run([s.rill], input=given, stdout=subprocess.PIPE, timeout=10)
            checks.check((p.returncode, p.stdout) == (0, shown), "calculator on %r" % given,
                         repr((p.returncode, p.stdout[:40])))
        with open(s.write("in.txt", "2*21\n"), "rb") as f:
            p = subprocess.run([s.rill], stdin=f, stdout=subprocess.PIPE, timeout=10)
        checks.check((p.returncode, p.stdout) == (0, b">42\n>"), "calculator on a file", repr(p.stdout[:40]))
        p = subprocess.run([s.rill], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=10,
                           preexec_fn=lambda: os.close(0))
        checks.check((p.returncode, p.stdout) == (0, b">"), "calculator with standard input closed",
                     repr(p.stdout[:40]))
    finally:
        s.close()
    checks.finish()


if __name__ == "__main__":
    main()
