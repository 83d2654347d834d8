"""Shift-JIS text on a UTF-8 terminal: with a UTF-8 locale, what rill prints
is shown as UTF-8 and what the user types reaches the script as Shift-JIS;
without one, or with --encoding=sjis, the terminal gets the bytes as they
are.

usage: encoding_test.py RILL
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal import Checks, Session  # noqa: E402

# A Shift-JIS script: prints 日本語①, then reads a line and shows it with
# its length in Shift-JIS bytes.
SCRIPT = (
    b'print "\x93\xfa\x96\x7b\x8c\xea\x87\x40"\n'
    b'output ">"\n'
    b"input s\n"
    b"len s\n"
    b'print s+" "+len\n'
)


def environment(locale):
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in ("LANG", "RILL_ENCODING")}
    env["LC_ALL"] = locale
    return env


def main():
    checks = Checks()
    work = tempfile.mkdtemp(prefix="rill-tty-")
    try:
        path = os.path.join(work, "sjis.rill")
        with open(path, "wb") as f:
            f.write(SCRIPT)

        # A UTF-8 locale: printed and typed Japanese text is converted.
        s = Session(sys.argv[1], [path], env=environment("C.UTF-8"))
        try:
            got = s.read_until(">")
            checks.check(got is not None and got.startswith("日本語①\r\n".encode()), "printed text in UTF-8", repr(got))
            s.type("ｶﾅ漢字\n")
            s.read_until("\r\n")  # the terminal's echo of the typed line
            got = s.read_until("\r\n")
            checks.check(got == "ｶﾅ漢字 6\r\n".encode(), "typed text reaches the script as Shift-JIS", repr(got))
            checks.check(s.wait() == 0, "the script ends with status 0")
        finally:
            s.close()

        # Poll mode: a key whose character is several UTF-8 bytes arrives
        # whole, as its Shift-JIS bytes.
        poll = os.path.join(work, "poll.rill")
        with open(poll, "wb") as f:
            f.write(b'system.io.inputblock=0\noutput ">"\nwait:\ninput k\nif k=="" then sleep 10\n'
                    b'if k=="" then goto wait:\nlen k\nprint k+" "+len\n')
        s = Session(sys.argv[1], [poll], env=environment("C.UTF-8"))
        try:
            s.read_until(">")
            s.type("あ")
            got = s.read_until("\r\n")
            checks.check(got == "あ 2\r\n".encode(), "a key typed in poll mode", repr(got))
            checks.check(s.wait() == 0, "the poll script ends with status 0")
        finally:
            s.close()

        # The calculator: print of typed Japanese text works and is shown.
        s = Session(sys.argv[1], env=environment("C.UTF-8"))
        try:
            s.read_until(">")
            s.type('print "日本語"\n')
            got = s.read_until(">")
            checks.check(got is not None and got.endswith("\r\n日本語\r\n>".encode()) and b"ERROR" not in got,
                         "the calculator prints typed Japanese text", repr(got))
            s.type("end\n")
            checks.check(s.wait() == 0, "the calculator ends with status 0")
        finally:
            s.close()

        # No UTF-8 locale, or Shift-JIS named: the bytes as they are.
        for locale, args in (("C", [path]), ("C.UTF-8", ["--encoding=sjis", path])):
            s = Session(sys.argv[1], args, env=environment(locale))
            try:
                got = s.read_until(">")
                checks.check(got is not None and got.startswith(b"\x93\xfa\x96\x7b\x8c\xea\x87\x40\r\n"),
                             "bytes unchanged with LC_ALL=%s %s" % (locale, " ".join(args[:-1])), repr(got))
                s.type("x\n")
                checks.check(s.wait() == 0, "ends with status 0")
            finally:
                s.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    checks.finish()


if __name__ == "__main__":
    main()
