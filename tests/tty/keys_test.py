"""Keys in poll mode on a terminal: the escape sequences of the cursor,
editing and function keys, as each terminal of the table sends them, reach
input as the two bytes 0xE0 and the key's code, both in one read; a lone
Escape is the byte 0x1B once the delay has passed; a sequence rill does not
know arrives as its bytes; the two bytes pass a UTF-8 terminal's input
conversion as they are; blocking mode gives the bytes typed. Then the
example examples/mark.rill moves its mark with the arrow keys.

usage: keys_test.py RILL
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal import Checks, Session  # noqa: E402

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "mark.rill")

# Each read that holds something is printed between brackets; q ends it.
ECHO = """system.io.inputblock=0
print "ready"
loop:
input k
if k=="" then goto wait:
print "["+k+"]"
if k=="q" then goto done:
wait:
sleep 5
goto loop:
done:
system.io.inputblock=1
input line
print "line["+line+"]"
"""

# On a UTF-8 terminal the script compares what it read, as its printed
# text would be converted.
UTF8 = """system.io.inputblock=0
print "ready"
loop:
input k
if k=="" then goto wait:
if k=="\\xE0H" then print "up"
if k=="\\xE0\\x86" then print "f12"
len k
if k<>"\\xE0H" && k<>"\\xE0\\x86" then print len
if k=="q" then end
wait:
sleep 5
goto loop:
"""

ESC = b"\x1b"

# The sequences terminals send, with the terminals that send them, and the
# code each key has after the prefix 0xE0.
KEYS = [
    # xterm, normal cursor mode (also the Linux console, rxvt, tmux, screen)
    (b"[A", 0x48), (b"[B", 0x50), (b"[D", 0x4B), (b"[C", 0x4D),
    (b"[H", 0x47), (b"[F", 0x4F),
    # application cursor mode
    (b"OA", 0x48), (b"OB", 0x50), (b"OD", 0x4B), (b"OC", 0x4D),
    (b"OH", 0x47), (b"OF", 0x4F),
    # Home and End of the Linux console, tmux and screen; of rxvt
    (b"[1~", 0x47), (b"[4~", 0x4F), (b"[7~", 0x47), (b"[8~", 0x4F),
    # editing keys, the same everywhere
    (b"[2~", 0x52), (b"[3~", 0x53), (b"[5~", 0x49), (b"[6~", 0x51),
    # F1-F4: xterm, tmux, screen; the Linux console; rxvt
    (b"OP", 0x3B), (b"OQ", 0x3C), (b"OR", 0x3D), (b"OS", 0x3E),
    (b"[[A", 0x3B), (b"[[B", 0x3C), (b"[[C", 0x3D), (b"[[D", 0x3E),
    (b"[11~", 0x3B), (b"[12~", 0x3C), (b"[13~", 0x3D), (b"[14~", 0x3E),
    # F5: most terminals; the Linux console
    (b"[15~", 0x3F), (b"[[E", 0x3F),
    # F6-F12
    (b"[17~", 0x40), (b"[18~", 0x41), (b"[19~", 0x42), (b"[20~", 0x43),
    (b"[21~", 0x44), (b"[23~", 0x85), (b"[24~", 0x86),
]

# What is typed in one write (or in pieces with a pause between), and the
# one read the script must print.
OTHERS = [
    ("two keys at once", [ESC + b"[A" + ESC + b"[B"], b"\xe0H\xe0P"),
    ("a key among letters", [b"a" + ESC + b"[D" + b"b"], b"a\xe0Kb"),
    ("Escape before a key", [ESC + ESC + b"[C"], ESC + b"\xe0M"),
    ("Alt-x is its bytes", [ESC + b"x"], ESC + b"x"),
    ("Ctrl-Up, unknown, is its bytes", [ESC + b"[1;5A"], ESC + b"[1;5A"),
    ("a sequence in two writes within the delay", [ESC + b"[", b"2", b"4~"], b"\xe0\x86"),
]


def echo_session(rill, work, checks):
    s = Session(rill, ["echo.rill"], cwd=work, env=dict(os.environ, LC_ALL="C"))
    try:
        checks.check(s.read_until("ready\r\n") is not None, "poll mode selected")
        for sequence, code in KEYS:
            s.type(ESC + sequence)
            got = s.read_until("]\r\n")
            checks.check(got == b"[" + bytes([0xE0, code]) + b"]\r\n", "ESC %s" % sequence.decode(), repr(got))
        # A lone Escape: one byte, once the delay has passed.
        started = time.monotonic()
        s.type(ESC)
        got = s.read_until("]\r\n")
        checks.check(got == b"[\x1b]\r\n", "a lone Escape is the byte 0x1B", repr(got))
        checks.check(time.monotonic() - started < 2.0, "a lone Escape is delivered soon")
        for what, pieces, expected in OTHERS:
            for i, piece in enumerate(pieces):
                if i > 0:
                    time.sleep(0.01)
                s.type(piece)
            got = s.read_until("]\r\n")
            checks.check(got == b"[" + expected + b"]\r\n", what, repr(got))
        s.type("q")
        checks.check(s.read_until("[q]\r\n") is not None, "q read")
        # Blocking mode: the bytes typed, as ever (the terminal echoes them).
        s.type(ESC + b"[A\n")
        got = s.read_until("]\r\n")
        checks.check(got is not None and got.endswith(b"line[\x1b[A]\r\n"), "blocking mode is unchanged", repr(got))
        checks.check(s.wait() == 0, "the script ends with status 0")
    finally:
        s.close()


def utf8_session(rill, work, checks):
    s = Session(rill, ["utf8.rill"], cwd=work, env=dict(os.environ, LC_ALL="C.UTF-8"))
    try:
        checks.check(s.read_until("ready\r\n") is not None, "UTF-8 terminal: poll mode selected")
        s.type(ESC + b"[A")
        got = s.read_until("\r\n")
        checks.check(got == b"up\r\n", "UTF-8 terminal: Up reaches input as 0xE0 0x48", repr(got))
        s.type(ESC + b"[24~")
        got = s.read_until("\r\n")
        checks.check(got == b"f12\r\n", "UTF-8 terminal: F12 reaches input as 0xE0 0x86", repr(got))
        # Typed text is still converted: a kana is two Shift-JIS bytes.
        s.type("あ")
        got = s.read_until("\r\n")
        checks.check(got == b"2\r\n", "UTF-8 terminal: typed text converted", repr(got))
        s.type("q")
        checks.check(s.wait() == 0, "UTF-8 terminal: the script ends with status 0")
    finally:
        s.close()


def example_session(rill, work, checks):
    s = Session(rill, [EXAMPLE], cwd=work, env=dict(os.environ, LC_ALL="C"))
    try:
        checks.check(s.read_until("x=10 y=4") is not None, "the example starts")
        for typed, place, what in [
            (ESC + b"[C", "x=11 y=4", "Right moves the mark"),
            (ESC + b"OA", "x=11 y=3", "Up in application cursor mode"),
            (ESC + b"[D" + ESC + b"[D", "x=10 y=3", "Left (two at once: the first counts)"),
            (ESC + b"[B", "x=10 y=4", "Down"),
            (b"z", "x=10 y=4", "another key: no move, but a new frame"),
            (ESC + b"[D", "x=9 y=4", "Left"),
        ]:
            s.type(typed)
            checks.check(s.read_until(place) is not None, "the example: " + what)
        s.type(ESC)
        checks.check(s.read_until("bye") is not None, "the example: Escape leaves")
        checks.check(s.wait() == 0, "the example ends with status 0")
    finally:
        s.close()


def main():
    checks = Checks()
    work = tempfile.mkdtemp(prefix="rill-tty-")
    try:
        with open(os.path.join(work, "echo.rill"), "w") as f:
            f.write(ECHO)
        with open(os.path.join(work, "utf8.rill"), "w") as f:
            f.write(UTF8)
        echo_session(sys.argv[1], work, checks)
        utf8_session(sys.argv[1], work, checks)
        example_session(sys.argv[1], work, checks)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    checks.finish()


if __name__ == "__main__":
    main()
