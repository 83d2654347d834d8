#!/usr/bin/env python3
"""The man page renders cleanly.

usage: check_man_page.py PAGE

Renders PAGE with `man -l` at 80 columns with every groff warning on (the
category w, as groff -ww; man's --warnings=all names no category and turns
none on) and fails on any warning or error it prints. Exits with 77
(skipped) where man is not installed.
"""
import os
import shutil
import subprocess
import sys


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if shutil.which("man") is None:
        print("man is not installed: skipped")
        return 77
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MAN_KEEP_FORMATTING="")
    proc = subprocess.run(["man", "--warnings=w", "-l", sys.argv[1]], env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    text = proc.stdout.decode("utf-8", "replace")
    problems = []
    if proc.returncode != 0:
        problems.append("man exited with status %d" % proc.returncode)
    if proc.stderr:
        problems.append(proc.stderr.decode("utf-8", "replace"))
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS"):
        if "\n" + section + "\n" not in text:
            problems.append("no %s section in the rendered page" % section)
    if problems:
        print("\n".join(problems))
        print("0 passed, 1 failed")
        return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
