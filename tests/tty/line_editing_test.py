"""Lines typed on a terminal: the calculator edits them (cursor keys,
Home/End, Ctrl-A/E/K/U/W, Backspace/Delete), recalls them (Up, a history
file kept across runs and capped), completes keywords and names with Tab,
clears the line or stops the running statement on Ctrl-C, and shows a first
hint and the message after ERROR. A script's input is edited too, keeps the
script's own prompt and writes no history file; Ctrl-C still ends a script.
Pipes see none of it.

usage: line_editing_test.py RILL
"""
import fcntl
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal import Checks, Session  # noqa: E402

LEFT, RIGHT, UP = "\x1b[D", "\x1b[C", "\x1b[A"
HOME, END, DELETE = "\x1b[H", "\x1b[F", "\x1b[3~"
BACKSPACE = "\x7f"
CTRL_A, CTRL_C, CTRL_D, CTRL_E = "\x01", "\x03", "\x04", "\x05"
CTRL_K, CTRL_U, CTRL_W = "\x0b", "\x15", "\x17"
CTRL_G, CTRL_R = "\x07", "\x12"

HINT = (b"rill 0.1.0 - type an expression such as 1+2, or a statement; "
        b"end or Ctrl-D quits; --help for more\r\n")


def environment(locale):
    """This process's environment with one locale and no encoding named."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in ("LANG", "RILL_ENCODING")}
    env["LC_ALL"] = locale
    return env


def calculator(rill, home=None, state=None, stderr=None):
    return Session(rill, env=environment("C.UTF-8"), term="xterm", home=home, state=state, controlling=True,
                   stderr=stderr)


# The system calls (x86-64 numbers) rill waits in while a statement runs:
# sleep's nanosleep or clock_nanosleep, and shell's wait for its child.
SLEEPING = {35, 230}
WAITING_FOR_CHILD = {61, 247}


def in_system_call(pid, calls, timeout=10.0):
    """Waits until the process pid is blocked in one of the system calls
    (read from /proc/PID/syscall); False when that cannot be read or the
    time runs out."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/syscall" % pid) as f:
                first = f.read().split()[0]
        except (OSError, IndexError):
            return False
        if first.lstrip("-").isdigit() and int(first) in calls:
            return True
        time.sleep(0.02)
    return False


def ready(s):
    """Waits until the line editor has drawn the prompt again (it draws its
    line from the left edge): keys typed from then on are the editor's."""
    return s.read_until(b"\r>")


def answer(s, keys):
    """Types keys once the editor is ready and returns what the calculator
    printed up to its next prompt (None when it did not prompt again)."""
    if ready(s) is None:
        return None
    s.type(keys)
    got = s.read_until(b"\r\n>")
    if got is None:
        return None
    # The value is the last line before the prompt.
    return got[:-3].rsplit(b"\r\n", 1)[-1]


def editing(checks, rill):
    s = calculator(rill)
    try:
        got = s.read_until(">")
        checks.check(got == HINT + b">", "the hint, then the prompt", repr(got))
        cases = [
            ("1+3" + LEFT + LEFT + "0\r", b"13", "Left moves back into the line"),
            ("7*22" + BACKSPACE + "\r", b"14", "Backspace"),
            ("+1" + CTRL_A + "4" + CTRL_E + "1\r", b"15", "Ctrl-A and Ctrl-E"),
            ("2*5" + HOME + DELETE + "3" + END + "1\r", b"153", "Home, Delete and End"),
            ("9+9" + LEFT + LEFT + CTRL_K + "*4\r", b"36", "Ctrl-K"),
            ("xx yy" + CTRL_U + "6*6\r", b"36", "Ctrl-U"),
            ("8*8 junk" + CTRL_W + "\r", b"64", "Ctrl-W"),
            ("5+5" + LEFT + LEFT + RIGHT + BACKSPACE + "*\r", b"25", "Right"),
        ]
        for keys, value, what in cases:
            got = answer(s, keys)
            checks.check(got == value, what, repr(got))
        got = answer(s, "6*7\r")
        got = answer(s, UP + "\r")
        checks.check(got == b"42", "Up recalls the line before", repr(got))
        ready(s)
        s.type("foo bar\r")
        got = s.read_until(b"\r\n>")
        checks.check(got is not None and got.endswith(b'\r\nERROR ERR  "func": no subroutine "foo": no line @foo defines one, and no statement has that name\r\n>'),
                     "the message follows ERROR", repr(got))
        # Tab: a keyword, a variable, and a list when the word stays open.
        got = answer(s, "pri\t5\r")
        checks.check(got == b"5", "Tab completes pri to print", repr(got))
        answer(s, "myvalue=3\r")
        got = answer(s, "=myv\t*2\r")
        checks.check(got == b"6", "Tab completes a variable name", repr(got))
        ready(s)
        s.type("lo\t")
        got = s.read_until("log10")
        checks.check(got is not None and b"location" in got, "Tab lists several candidates", repr(got))
        s.type(CTRL_U + "end\r")
        s.read_until("end\r\n")
        checks.check(s.wait() == 0, "end leaves with status 0")
        checks.check(s.local_flags() == s.original[3], "the terminal settings are given back")
    finally:
        s.close()


def interrupts(checks, rill):
    s = calculator(rill)
    try:
        s.read_until(">")
        ready(s)
        s.type("99")
        s.read_until("99")
        s.type(CTRL_C)
        got = s.read_until(b"^C\r\n>")
        checks.check(got is not None, "Ctrl-C at the prompt gives a new prompt", repr(got))
        got = answer(s, "1+1\r")
        checks.check(got == b"2", "the line typed before Ctrl-C is gone", repr(got))
        # The calculator left prompting without end in poll mode is a loop
        # too: Ctrl-C brings back the blocking prompt.
        for statement, waiting in [('sleep 100000', SLEEPING), ('shell "sleep 100"', WAITING_FOR_CHILD),
                                   ('system.io.inputblock=0', None)]:
            ready(s)
            s.type(statement + "\r")
            s.read_until(statement + "\r\n")
            # Ctrl-C is typed once the statement is running, however slow
            # the machine is at the moment.
            if waiting is None or not in_system_call(s.proc.pid, waiting):
                time.sleep(0.3)
            s.type(CTRL_C)
            got = s.read_until(b"\r\n>", timeout=10.0)
            checks.check(got is not None, "Ctrl-C stops " + statement, repr(got))
            got = answer(s, "2+2\r")
            checks.check(got == b"4", "the calculator answers after stopping " + statement, repr(got))
        # Back from a stop, over settings the shell may have set meanwhile,
        # and in a narrower window: the editor takes the terminal again.
        ready(s)
        s.type("12")
        s.read_until("12")
        termios.tcsetattr(s.slave, termios.TCSANOW, s.original)
        os.kill(s.proc.pid, signal.SIGCONT)
        fcntl.ioctl(s.master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 20, 0, 0))
        deadline = time.monotonic() + 10.0
        while s.local_flags() & termios.ICANON and time.monotonic() < deadline:
            time.sleep(0.02)
        checks.check(not (s.local_flags() & termios.ICANON), "editing goes on after a stop")
        s.type(LEFT + "0" + "+1" * 10 + "\r")
        got = s.read_until(b"\r\n>")
        checks.check(got is not None and got.endswith(b"\r\n31\r\n>"), "a line longer than the window", repr(got))
        got = answer(s, "5" + LEFT + CTRL_D + "7\r")
        checks.check(got == b"7", "Ctrl-D on a line deletes the key under the cursor", repr(got))
        ready(s)
        s.type(CTRL_D)
        checks.check(s.wait() == 0, "Ctrl-D on an empty line leaves with status 0")
        checks.check(s.local_flags() == s.original[3], "and gives the terminal its settings back")
        got = s.read_until(b"\r\n", timeout=1.0)
        checks.check(got is not None and got.endswith(b"\r\n"), "the shell's prompt comes on a line of its own",
                     repr(got))
    finally:
        s.close()
    # A program loaded in place of the calculator is a script: Ctrl-C ends
    # it by SIGINT, also while it loops.
    work = tempfile.mkdtemp(prefix="rill-tty-")
    try:
        with open(os.path.join(work, "spin.rill"), "w") as f:
            f.write('print "spinning"\nagain:\nn=n+1\ngoto again:\n')
        s = Session(rill, [], cwd=work, env=environment("C.UTF-8"), term="xterm", controlling=True)
        try:
            s.read_until(">")
            ready(s)
            s.type('load "spin.rill"\r')
            got = s.read_until("spinning")
            checks.check(got is not None, "load from the calculator runs the program", repr(got))
            time.sleep(0.3)
            s.type(CTRL_C)
            checks.check(s.wait() == -signal.SIGINT, "Ctrl-C ends a program loaded from the calculator by SIGINT")
        finally:
            s.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def open_folder(path):
    """A history file in a folder that others can write to."""
    with open(path, "w") as f:
        f.write("1+1\n")
    os.chmod(path, 0o600)
    os.chmod(os.path.dirname(path), 0o777)


def history(checks, rill):
    home = tempfile.mkdtemp(prefix="rill-history-")
    try:
        path = os.path.join(home, ".local", "state", "rill", "history")
        s = calculator(rill, home=home, state="")
        try:
            s.read_until(">")
            answer(s, "11*11\r")
            ready(s)
            s.type("end\r")
            s.wait()
        finally:
            s.close()
        checks.check(os.path.isfile(path), "the history file is made under ~/.local/state")
        if os.path.isfile(path):
            checks.check(stat.S_IMODE(os.stat(path).st_mode) == 0o600, "the history file has mode 0600")
            with open(path, "rb") as f:
                checks.check(f.read() == b"11*11\nend\n", "the history file holds the lines")
        s = calculator(rill, home=home, state="")
        try:
            s.read_until(">")
            got = answer(s, UP + UP + "\r")
            checks.check(got == b"121", "the history of the run before is recalled", repr(got))
            ready(s)
            s.type("end\r")
            s.wait()
        finally:
            s.close()

        # XDG_STATE_HOME comes first; the file keeps its last 1000 lines.
        state = os.path.join(home, "xdg")
        os.makedirs(os.path.join(state, "rill"))
        path = os.path.join(state, "rill", "history")
        with open(path, "w") as f:
            f.write("".join("%d\n" % i for i in range(1200)))
        s = calculator(rill, home=home, state=state)
        try:
            s.read_until(">")
            got = answer(s, UP + "\r")
            checks.check(got == b"1199", "XDG_STATE_HOME's history is read", repr(got))
            ready(s)
            s.type("end\r")
            s.wait()
        finally:
            s.close()
        with open(path) as f:
            lines = f.read().split("\n")
        checks.check(len(lines) == 1001 and lines[0] == "201" and lines[-2] == "end",
                     "the history file is cut to 1000 lines", repr(lines[:2] + lines[-3:]))

        # Of a file over 16 MB, the newest lines are kept (they used to come
        # from its middle).
        count = (17 << 20) // 8
        with open(path, "w") as f:
            f.write("".join("%07d\n" % i for i in range(count)))
        s = calculator(rill, home=home, state=state)
        try:
            s.read_until(">")
            got = answer(s, UP + "\r")
            checks.check(got == b"%d" % (count - 1), "the newest line of a large history is recalled", repr(got))
            ready(s)
            s.type("end\r")
            s.wait()
        finally:
            s.close()
        with open(path) as f:
            lines = f.read().split("\n")
        checks.check(len(lines) == 1001 and lines[0] == "%07d" % (count - 999) and lines[-2] == "end",
                     "a large history file is cut to its newest 1000 lines", repr(lines[:2] + lines[-3:]))

        # A history file that is not private is not used: the history lasts
        # for the session, one line on standard error says why, and nothing
        # is read or written through it (a FIFO used to block the calculator
        # before its first prompt, a link let the cut overwrite any file).
        outside = os.path.join(home, "precious")
        cases = [
            ("a folder", lambda p: os.makedirs(p), False, "is not a regular file"),
            ("a FIFO", lambda p: os.mkfifo(p, 0o600), False, "is not a regular file"),
            ("a link", lambda p: os.symlink(outside, p), False, "is a symbolic link"),
            ("a folder others can write", open_folder, True, "can be written by others"),
        ]
        for what, setup, folder, reason in cases:
            with open(outside, "w") as f:
                f.write("".join("%d\n" % i for i in range(1200)))
            state = tempfile.mkdtemp(prefix="state-", dir=home)
            path = os.path.join(state, "rill", "history")
            os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
            setup(path)
            with tempfile.TemporaryFile() as err:
                s = calculator(rill, home=home, state=state, stderr=err)
                try:
                    s.read_until(">")
                    got = answer(s, "3*3\r")
                    checks.check(got == b"9", what + ": the calculator answers", repr(got))
                    got = answer(s, UP + "\r")
                    checks.check(got == b"9", what + ": the session's history is recalled", repr(got))
                    ready(s)
                    s.type("end\r")
                    checks.check(s.wait() == 0, what + ": the calculator ends as usual")
                finally:
                    s.close()
                err.seek(0)
                said = err.read()
            want = ("rill: %s %s; the history is kept for this session only\n" %
                    (os.path.dirname(path) if folder else path, reason)).encode()
            checks.check(said == want, what + ": one line on standard error", repr(said))
            with open(outside) as f:
                checks.check(len(f.read().split("\n")) == 1201, what + ": nothing outside is written")
    finally:
        shutil.rmtree(home, ignore_errors=True)


def resize(s, columns):
    """Gives the terminal another width (the kernel tells rill by SIGWINCH)."""
    fcntl.ioctl(s.master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    s.screen.resize(columns)


def drawing(checks, rill):
    """What the screen shows: a resized window draws the line once where it
    is, Ctrl-D leaves without a trace, Ctrl-R's prompt reads as a search."""
    s = calculator(rill)
    try:
        s.read_until(">")
        for line in ("6*7", "x=5", "2+2"):
            answer(s, line + "\r")
        # A line of one row, then one of several rows, the cursor in its
        # last row and in its first: after each change of width the last
        # rows of the screen hold the line once, nothing of its old rows is
        # left, and the line is edited on.
        cases = [("12+3", "", (60, 70, 50), b"15"),
                 ("1+1+1+1+1+1+1+1+1+1+1+1+1+1", "", (20, 25, 15, 40), b"14"),
                 ("2+2+2+2+2+2+2+2+2+2+2+2+2+2+2+2+2+2", HOME, (16, 30, 12), b"36")]
        for typed, move, widths, value in cases:
            ready(s)
            s.type(typed + move)
            checks.check(s.until_screen(lambda screen: ">" + typed in "".join(screen.text())),
                         "the typed line is shown", repr(s.screen.text()))
            for columns in widths:
                resize(s, columns)
                s.settle()
                shown = s.screen.text()
                rows = (len(typed) + 1 + columns - 1) // columns
                checks.check("".join(shown[-rows:]) == ">" + typed and "".join(shown).count(">" + typed) == 1,
                             "resized to %d columns: %s is drawn once, in place" % (columns, typed),
                             repr(shown[-rows - 1:]))
            s.type("\r")
            got = s.read_until(b"\r\n>")
            checks.check(got is not None and got.endswith(b"\r\n" + value + b"\r\n>"),
                         "the line is run after the resizes", repr(got))
        resize(s, 80)

        # Ctrl-R: the prompt names the search and the text searched for;
        # Ctrl-R again goes further back, Enter runs the line found.
        ready(s)
        s.type(CTRL_R + "*")
        checks.check(s.until_screen("(search)'*': 6*7"), "Ctrl-R shows the line found after its search prompt",
                     repr(s.screen.text()[-2:]))
        s.type(CTRL_R)
        checks.check(s.until_screen("(search failed)'*': 6*7"), "nothing older holds the text: the search says so",
                     repr(s.screen.text()[-2:]))
        s.type("\r")
        got = s.read_until(b"\r\n>")
        checks.check(got is not None and got.endswith(b"\r\n42\r\n>"), "Enter runs the line found", repr(got))
        checks.check(">6*7" in s.screen.text(), "and shows it after the calculator's prompt",
                     repr(s.screen.text()[-3:]))
        # Backspace takes back a character of the text; another key ends
        # the search on the line found and then acts; Ctrl-G gives back
        # the line typed before.
        ready(s)
        s.type("9" + CTRL_R + "2+" + BACKSPACE + BACKSPACE + "x")
        checks.check(s.until_screen("(search)'x': x=5"), "Backspace in the search", repr(s.screen.text()[-2:]))
        s.type(END + "+1\r")
        got = s.read_until(b"\r\n>")
        checks.check(got is not None and ">x=5+1" in s.screen.text() and answer(s, "=x\r") == b"6",
                     "a key after the search edits the line found", repr(got))
        ready(s)
        s.type("7*7" + CTRL_R + "6")
        s.until_screen("(search)'6': 6*7")
        s.type(CTRL_G + "\r")
        got = s.read_until(b"\r\n>")
        checks.check(got is not None and got.endswith(b"\r\n49\r\n>"), "Ctrl-G gives back the line typed before",
                     repr(got))

        # Ctrl-D on an empty line: no ^D, the line ended.
        ready(s)
        s.seen = b""
        s.type(CTRL_D)
        checks.check(s.wait() == 0, "Ctrl-D leaves with status 0")
        s.settle()
        checks.check(b"^D" not in s.seen and s.screen.text()[-1] == ">" and s.screen.cursor_line() == "",
                     "Ctrl-D leaves no ^D behind, and the line is ended", repr((s.seen, s.screen.text()[-2:])))
    finally:
        s.close()


SCRIPT = """output "name? "
input s
print "["+s+"]"
output "again? "
input s
print "["+s+"]"
location 5,3
output "at: "
input s
output "then? "
input s
print "["+s+"]"
"""


def script_input(checks, rill):
    work = tempfile.mkdtemp(prefix="rill-tty-")
    try:
        with open(os.path.join(work, "ask.rill"), "w") as f:
            f.write(SCRIPT)
        s = Session(rill, ["ask.rill"], cwd=work, env=environment("C"), term="xterm", controlling=True)
        try:
            got = s.read_until("name? ")
            checks.check(got == b"name? ", "a script shows no hint", repr(got))
            s.read_until("\rname? ")
            s.type("bob" + LEFT + "x\r")
            got = s.read_until("]\r\n")
            # The editor draws its line again from the left edge, the
            # script's prompt first.
            checks.check(got is not None and got.startswith(b"bob") and got.endswith(b"\r\n[boxb]\r\n"),
                         "a script's input is edited after its prompt", repr(got))
            # Bytes that are no characters of the terminal arrive as typed;
            # with nothing to complete, a Tab is a character.
            s.read_until("\ragain? ")
            s.type(b"\x82\xa0\tz\r")
            got = s.read_until("]\r\n")
            checks.check(got is not None and got.endswith(b"[\x82\xa0\tz]\r\n"),
                         "typed bytes are delivered exactly", repr(got))
            # After a location the editor could not draw the line again:
            # the terminal's own line input reads it.
            s.read_until("at: ")
            s.wait_for_input()
            s.type("ok\r")
            got = s.read_until("then? ")
            checks.check(got == b"ok\r\nthen? ", "a line after a location is read as typed", repr(got))
            # Its line end began a new line: the next prompt is edited again.
            s.read_until("\rthen? ")
            s.type("ab" + LEFT + "x\r")
            got = s.read_until("]\r\n")
            checks.check(got is not None and got.endswith(b"\r\n[axb]\r\n"), "and the line after it is edited", repr(got))
            checks.check(s.wait() == 0, "the script ends with status 0")
            checks.check(not os.path.exists(os.path.join(s.home, "state")), "a script writes no history file")
        finally:
            s.close()
        # A UTF-8 terminal: the edited line reaches the script as Shift-JIS.
        with open(os.path.join(work, "length.rill"), "w") as f:
            f.write('input s\nlen s\nprint len\nprint s\n')
        s = Session(rill, ["length.rill"], cwd=work, env=environment("C.UTF-8"), term="xterm", controlling=True)
        try:
            s.wait_for_input()
            s.type("\u65e5\u672c" + LEFT + "x\r")
            got = s.read_until(b"\r\n\xe6\x97\xa5x\xe6\x9c\xac\r\n")
            checks.check(got is not None and got.endswith(b"\r\n5\r\n\xe6\x97\xa5x\xe6\x9c\xac\r\n"),
                         "a typed UTF-8 line arrives as Shift-JIS", repr(got))
            checks.check(s.wait() == 0, "that script ends with status 0")
        finally:
            s.close()
        # A prompt longer than the editor keeps of the line: the terminal
        # reads the line, and nothing is drawn over the prompt.
        with open(os.path.join(work, "wide.rill"), "w") as f:
            f.write('output "%s> "\ninput s\nprint "["+s+"]"\n' % ("x" * 300))
        s = Session(rill, ["wide.rill"], cwd=work, env=environment("C.UTF-8"), term="xterm", controlling=True)
        try:
            s.read_until("> ")
            s.wait_for_input()
            s.type("ab" + LEFT + "Z\r")
            got = s.read_until("]\r\n")
            checks.check(got == b"ab^[[DZ\r\n[ab\x1b[DZ]\r\n", "a line after a long prompt is read as typed", repr(got))
            checks.check(s.wait() == 0, "that script ends with status 0")
        finally:
            s.close()
        # The C locale: nothing is converted, but typed UTF-8 text is drawn
        # as its characters (not as escaped bytes) and edited a character
        # at a time.
        s = Session(rill, ["length.rill"], cwd=work, env=environment("C"), term="xterm", controlling=True)
        try:
            s.wait_for_input()
            s.type("\u65e5\u672c" + LEFT + "x" + LEFT + BACKSPACE + "\r")
            got = s.read_until(b"\r\nx\xe6\x9c\xac\r\n")
            checks.check(got is not None and got.endswith(b"\r\n4\r\nx\xe6\x9c\xac\r\n") and b"\\U+" not in got,
                         "typed UTF-8 text in the C locale", repr(got))
            checks.check(s.wait() == 0, "that script ends with status 0")
        finally:
            s.close()
        s = Session(rill, ["ask.rill"], cwd=work, term="xterm", controlling=True)
        try:
            s.read_until("\rname? ")
            s.type("abc")
            s.read_until("abc")
            s.type(CTRL_C)
            checks.check(s.wait() == -signal.SIGINT, "Ctrl-C ends a script by SIGINT")
            checks.check(s.local_flags() == s.original[3], "and gives the terminal its settings back")
        finally:
            s.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def pipes(checks, rill):
    # Not a terminal: no hint, ERROR alone, the same bytes as ever.
    r = subprocess.run([rill], input=b"1+2\nfoo bar\nend\n", stdout=subprocess.PIPE, timeout=10)
    checks.check(r.stdout == b">3\n>ERROR\n>", "a pipe sees no hint and no message", repr(r.stdout))


def without_editor(checks, rill):
    # Built without line editing: the terminal's own line input, and the
    # calculator's hint and messages all the same.
    s = calculator(rill)
    try:
        got = s.read_until(">")
        checks.check(got == HINT + b">", "the hint, then the prompt", repr(got))
        s.type("foo bar\n")
        got = s.read_until(b"\r\n>")
        checks.check(got is not None and got.endswith(b'\r\nERROR ERR  "func": no subroutine "foo": no line @foo defines one, and no statement has that name\r\n>'),
                     "the message follows ERROR", repr(got))
        s.type("end\n")
        checks.check(s.wait() == 0, "end leaves with status 0")
    finally:
        s.close()


def main():
    checks = Checks()
    rill = sys.argv[1]
    version = subprocess.run([rill, "--version"], stdout=subprocess.PIPE, timeout=10).stdout
    if b"line editing: built in" in version:
        editing(checks, rill)
        interrupts(checks, rill)
        history(checks, rill)
        script_input(checks, rill)
        drawing(checks, rill)
    else:
        without_editor(checks, rill)
    pipes(checks, rill)
    checks.finish()


if __name__ == "__main__":
    main()
