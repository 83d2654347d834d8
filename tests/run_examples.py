#!/usr/bin/env python3
"""Runs the scripts of examples/ as a new user would.

usage: run_examples.py RILL DIR

Every NAME.rill of DIR that has a NAME.out runs as `RILL OPTIONS
DIR/NAME.rill WORK` from an empty working directory, OPTIONS being the
words of NAME.options (one a line) and WORK an empty temporary directory of
its own that the example may write into (NAME.args, which gives the golden
run of the folder its directory, is not read here). Standard output must
equal NAME.out, standard error stay empty (no warning either) and the exit
status be 0; the working directory must still be empty afterwards: an
example writes only where it is told. Each example must also check clean
(`RILL OPTIONS --check DIR/NAME.rill` says nothing and gives 0).
"""
import os
import subprocess
import sys
import tempfile

# The examples run with no setting of the user's that changes what rill does.
ENVIRONMENT = {k: v for k, v in os.environ.items() if not k.startswith("RILL_")}


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    rill = os.path.abspath(sys.argv[1])
    folder = os.path.abspath(sys.argv[2])
    passed = failed = 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".rill"):
            continue
        base = os.path.join(folder, name[:-5])
        if not os.path.exists(base + ".out"):
            continue
        expected = open(base + ".out", "rb").read()
        options = []
        if os.path.exists(base + ".options"):
            options = [w for w in open(base + ".options", encoding="utf-8").read().split("\n") if w]
        with tempfile.TemporaryDirectory(prefix="rill-example-") as cwd, \
                tempfile.TemporaryDirectory(prefix="rill-example-work-") as work:
            proc = subprocess.run([rill] + options + [os.path.join(folder, name), work],
                                  cwd=cwd, env=ENVIRONMENT, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=120)
            left = os.listdir(cwd)
        problems = []
        if proc.stdout != expected:
            problems.append("  output differs:\n%s" % proc.stdout.decode("utf-8", "replace"))
        if proc.returncode != 0:
            problems.append("  exit status %d" % proc.returncode)
        if proc.stderr:
            problems.append("  standard error:\n%s" % proc.stderr.decode("utf-8", "replace"))
        check = subprocess.run([rill] + options + ["--check", os.path.join(folder, name)], env=ENVIRONMENT,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=120)
        if check.returncode != 0 or check.stdout:
            problems.append("  --check: status %d\n%s" % (check.returncode, check.stdout.decode("utf-8", "replace")))
        if left:
            problems.append("  left in the working directory: %s" % " ".join(sorted(left)))
        if problems:
            failed += 1
            print("FAIL %s\n%s" % (name, "\n".join(problems)))
        else:
            passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
