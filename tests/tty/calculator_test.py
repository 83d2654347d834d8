"""The calculator on a real terminal: rill with no argument prompts, reads a
typed line, prints its value and prompts again; end leaves it. Reading a
pipe and writing to a terminal, it ends its last line at the end of input.

usage: calculator_test.py RILL
"""
import fcntl
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal import Checks, Session  # noqa: E402


# Lines typed at the calculator and the report that must follow each.
WORDS = [
    ("foo bar", b'ERROR ERR  "func": no subroutine "foo": no line @foo defines one, and no statement has that name'),
    ("prnit 5", b'ERROR ERR  "func": unknown statement or subroutine "prnit"; did you mean print?'),
    ("total", b'ERROR ERR  "func": "total" is no statement (a line beginning with a letter runs as one);'
              b' type =total to see its value'),
    ("sqr", b'ERROR ERR  "func": "sqr" is no statement (a line beginning with a letter runs as one);'
            b' type =sqr to see its value, or did you mean sqrt?'),
    ("# a note", b"ERROR ERR  \"func\": # begins no comment here: comments begin with '"),
    ("if 1=1 then y=2", b'ERROR ERR " = ": a single = in a condition is no comparison; write =='),
    ("if 1 then y=3=4", b'ERROR ERR " = ": a second = in the assignment to y is no operator (an assignment has'
                        b' one =); write == to compare'),
    ('mid "abc",1', b'ERROR ERR "mid": mid takes 3 arguments (mid text,start,length), 2 given'),
    ("goto loop", b'ERROR ERR "goto": no label loop to go to (the label is loop:)'),
    ("goto lop:", b'ERROR ERR "goto": no label lop: to go to; did you mean loop:?'),
]


def main():
    checks = Checks()
    s = Session(sys.argv[1])
    try:
        checks.check(s.read_until(">") is not None, "first prompt")
        s.type("1+2\n")
        got = s.read_until(">")
        # The terminal echoes the typed line; the value and the next prompt follow.
        checks.check(got is not None and got.endswith(b"1+2\r\n3\r\n>"), "1+2 gives 3", repr(got))
        s.type("=ans*2\n")
        got = s.read_until(">")
        checks.check(got is not None and got.endswith(b"6\r\n>"), "=ans*2 gives 6", repr(got))
        # On a terminal the message follows ERROR on its line, and after it
        # what went wrong in words: each kind of mistake its own.
        for typed, report in WORDS:
            s.type(typed + "\n")
            got = s.read_until(b"\r\n>")
            want = typed.encode() + b"\r\n" + report + b"\r\n>"
            checks.check(got is not None and got.endswith(want), "words after ERROR: " + typed, repr(got))
        s.type("end\n")
        checks.check(s.wait() == 0, "end leaves with status 0")
        # The terminal echoed the line end of end: no empty line follows.
        s.read_until("never", timeout=0.3)
        checks.check(s.seen == b"end\r\n", "nothing after end", repr(s.seen))
        flags = s.local_flags()
        checks.check(flags == s.original[3], "terminal settings unchanged")
    finally:
        s.close()
    # A terminal left non-blocking by another program: waiting for a line
    # is not the end of input.
    for term in ("dumb", "xterm"):
        s = Session(sys.argv[1], term=term, preexec_fn=non_blocking)
        try:
            s.read_until(">")
            s.wait_for_input()
            s.type("1+2\r")
            got = s.read_until("3\r\n>")
            checks.check(got is not None, "non-blocking standard input, TERM=" + term, repr(s.seen))
            s.type("end\r")
            checks.check(s.wait() == 0, "end leaves with status 0")
        finally:
            s.close()
    # echo 1+2 | rill at a shell prompt: the last prompt's line is ended, so
    # the shell's prompt begins a line of its own. Into a pipe the bytes
    # stay as they are.
    for feed in (b"1+2\n", b"1+2"):
        s = Session(sys.argv[1], term="xterm", stdin=subprocess.PIPE)
        try:
            s.proc.stdin.write(feed)
            s.proc.stdin.close()
            checks.check(s.wait() == 0, "input from a pipe: status 0")
            got = s.read_until(b">\r\n", timeout=2.0)
            s.settle()
            checks.check(got == b">3\r\n>\r\n" and s.seen == b"", "the end of piped input ends the line %r" % feed,
                         repr((got, s.seen)))
        finally:
            s.close()
    r = subprocess.run([sys.argv[1]], input=b"1+2\n", stdout=subprocess.PIPE, timeout=10)
    checks.check(r.stdout == b">3\n>", "into a pipe nothing is added", repr(r.stdout))
    checks.finish()


def non_blocking():
    fcntl.fcntl(0, fcntl.F_SETFL, fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK)


if __name__ == "__main__":
    main()
