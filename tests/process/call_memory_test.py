"""Endless recursion of any shape stops at the default limits, well before it
holds 1 GB: 61 parameters holding numbers, 61 holding texts of 8 191 bytes,
and a subroutine whose name (and so its result variable's) is 8 000 bytes
long. Each run reports the limit it met, naming the subroutine, and ends with
status 1; its peak resident memory is checked outside sanitizer builds,
whose shadow memory and quarantine say nothing of rill's own.

usage: call_memory_test.py RILL
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Checks, Scratch  # noqa: E402

PEAK_LIMIT_KB = 600 * 1024


def wide(text_argument):
    params = ",".join("p%d" % i for i in range(61))
    setup = 's="x"\nfor i=1 to 13\ns=s+s\nnext i\n' if text_argument else ""
    value = "s" if text_argument else "1"
    return "%s@f %s\nf %s\n_@\nf %s\n" % (setup, params, params, ",".join([value] * 61))


def run(s, script):
    """Runs the script; gives (status, output, peak resident KB)."""
    s.write("script.rill", script)
    out = os.open(s.path("out.txt"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    pid = os.fork()
    if pid == 0:
        os.chdir(s.dir)
        os.dup2(out, 1)
        os.execv(s.rill, [s.rill, "script.rill"])
    os.close(out)
    _, status, usage = os.wait4(pid, 0)
    return os.waitstatus_to_exitcode(status), s.read("out.txt"), usage.ru_maxrss


def main():
    checks = Checks()
    s = Scratch(sys.argv[1])
    with open(s.rill, "rb") as f:
        sanitized = b"__asan_init" in f.read()
    long_name = "@" + "r" * 8000
    memory = b": the call memory limit (268435456 bytes) is reached"
    cases = (
        ("61 numbers", wide(False), b'ERR "@f"' + memory),
        ("61 texts of 8191 bytes", wide(True), b'ERR "@f"' + memory),
        ("a name of 8000 bytes", "%s\n%s\n_@\n%s\n" % (long_name, long_name[1:], long_name[1:]),
         b'ERR "' + long_name.encode() + b'"' + memory),
    )
    try:
        for name, script, message in cases:
            status, output, peak_kb = run(s, script)
            checks.check(status == 1 and message in output, name + ": stopped at the memory limit",
                         repr((status, output[-200:])))
            if not sanitized:
                checks.check(peak_kb < PEAK_LIMIT_KB, name + ": peak memory under 600 MiB",
                             "%d KiB" % peak_kb)
    finally:
        s.close()
    checks.finish()


if __name__ == "__main__":
    main()
