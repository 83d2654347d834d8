"""An array too large for the memory the process may have ends the run
with `rill: out of memory` and status 1, what was printed before it written
out, where it used to ask for the memory again for ever. Sanitizer builds
are passed over: their shadow memory needs more address space than the
limit leaves.

usage: large_array_test.py RILL
"""
import os
import resource
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Checks, Scratch  # noqa: E402

LIMIT = 256 << 20


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (LIMIT, LIMIT))


def main():
    checks = Checks()
    s = Scratch(sys.argv[1])
    with open(s.rill, "rb") as f:
        if b"__asan_init" in f.read():
            print("skipped: a sanitizer build")
            return
    script = 'print "before"\nfor i=0 to 40000000\na[i]=1\nnext i\nprint "after"\n'
    try:
        try:
            status, out, err = s.run(script, preexec_fn=limit_memory, timeout=60)
        except subprocess.TimeoutExpired:
            status, out, err = None, b"", b"(still running after 60 s)"
        checks.check(status == 1, "the run ends with status 1", repr((status, err[-200:])))
        checks.check(err == b"rill: out of memory\n", "one line says why", repr(err[-200:]))
        checks.check(out == b"before\n", "what was printed before is written out", repr(out[-200:]))
    finally:
        s.close()
    checks.finish()


if __name__ == "__main__":
    main()
