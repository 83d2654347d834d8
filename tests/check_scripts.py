#!/usr/bin/env python3
"""Checker runner.

usage: check_scripts.py RILL CASES_DIR [CLEAN_DIR...] [--no-errors DIR...]

CASES_DIR/cases.txt is a table of broken scripts. Each case is a line
"== [--OPTION...] NAME.rill [MORE.rill...] STATUS" followed by the exact
standard error that `RILL --OPTION... --check NAME.rill MORE.rill...` must
write (one finding a line),
up to the next case or the end; lines starting with "#" before a case are comments. Each
case runs in a copy of CASES_DIR and must also leave standard output empty;
a case with --format=json expects its text on standard output instead, and
standard error empty.
When NAME.fixed.rill exists beside it, the mended script must check clean:
nothing written and status 0.

Every .rill below each CLEAN_DIR (the examples) must check clean under
--strict as well, checked from its own folder with the options of its
NAME.options, if any; every .rill below a DIR after --no-errors (the
benchmark workloads) must give no error (warnings may stand).
"""
import os
import shutil
import subprocess
import sys
import tempfile


def read_cases(path):
    cases = []
    for line in open(path, encoding="utf-8").read().split("\n"):
        if line.startswith("== "):
            words = line.split()
            cases.append([words[1:-1], int(words[-1]), []])
        elif line.startswith("#") and not cases:
            continue
        elif cases:
            cases[-1][2].append(line)
        elif line:
            raise SystemExit("cases.txt: text before the first case: " + line)
    result = []
    for name, status, lines in cases:
        while lines and lines[-1] == "":
            lines.pop()
        text = "".join(l + "\n" for l in lines)
        result.append((name, status, text.encode("utf-8")))
    return result


def check(rill, folder, scripts, options=()):
    # The table names its encodings itself: none comes from the caller's environment.
    env = {k: v for k, v in os.environ.items() if k != "RILL_ENCODING"}
    proc = subprocess.run([rill] + list(options) + ["--check"] + scripts, cwd=folder, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, env=env)
    return proc.returncode, proc.stdout, proc.stderr


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    rill = os.path.abspath(sys.argv[1])
    cases_dir = sys.argv[2]
    failures = []
    passed = 0
    with tempfile.TemporaryDirectory(prefix="rill-check-") as tmp:
        work = os.path.join(tmp, "w")
        shutil.copytree(cases_dir, work)
        for words, status, expected in read_cases(os.path.join(cases_dir, "cases.txt")):
            name = " ".join(words)
            options = [w for w in words if w.startswith("--")]
            names = [w for w in words if not w.startswith("--")]
            got_status, out, err = check(rill, work, names, options)
            if "--format=json" in options:
                out, err = err, out
            if (got_status, out, err) != (status, b"", expected):
                failures.append("%s: status %d (expected %d)\n  stdout: %r\n  stderr:\n%s  expected:\n%s" % (
                    name, got_status, status, out, err.decode("utf-8", "replace"),
                    expected.decode("utf-8")))
            else:
                passed += 1
            fixed = names[0][:-5] + ".fixed.rill"
            if os.path.exists(os.path.join(work, fixed)):
                got_status, out, err = check(rill, work, [fixed], [o for o in options if o != "--format=json"])
                if (got_status, out, err) != (0, b"", b""):
                    failures.append("%s: not clean (status %d)\n%s" % (fixed, got_status,
                                                                    err.decode("utf-8", "replace")))
                else:
                    passed += 1
    lenient = False
    for clean in sys.argv[3:]:
        if clean == "--no-errors":
            lenient = True
            continue
        if not os.path.isdir(clean):
            continue
        for folder, _dirs, files in os.walk(clean):
            for f in sorted(files):
                if not f.endswith(".rill"):
                    continue
                # A script run with options (NAME.options) is checked with them.
                options = []
                opts = os.path.join(folder, f[:-5] + ".options")
                if os.path.exists(opts):
                    options = [w for w in open(opts, encoding="utf-8").read().split("\n") if w]
                if not lenient:
                    options.append("--strict")
                got_status, out, err = check(rill, folder, [f], options)
                errors = [l for l in err.split(b"\n") if b": error: " in l]
                if (lenient and (got_status != 0 or out or errors)) or (not lenient and (got_status, out, err) != (0, b"", b"")):
                    failures.append("%s: not clean (status %d)\n%s" % (
                        os.path.join(folder, f), got_status, err.decode("utf-8", "replace")))
                else:
                    passed += 1
    for f in failures:
        print("FAIL " + f)
    print("%d passed, %d failed" % (passed, len(failures)))
    return 0 if not failures and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
