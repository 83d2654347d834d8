#!/usr/bin/env python3
"""Every option of --help is in the manual.

usage: check_options_documented.py RILL FILE...

Takes the options that `RILL --help` lists (its lines that start with two
blanks and two dashes, one for each row of the option table) and fails for
each one that a FILE does not mention; a man page (a FILE ending in .1)
must give each its own entry in its OPTIONS section (it writes its dashes
as \\-).
"""
import re
import subprocess
import sys


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    usage = subprocess.run([sys.argv[1], "--help"], stdout=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, timeout=60).stdout.decode("utf-8", "replace")
    options = sorted(set(re.findall(r"^  (--[a-z][a-z0-9-]*)", usage, re.M)))
    passed = failed = 0
    for path in sys.argv[2:]:
        text = open(path, encoding="utf-8").read().replace("\\-", "-")
        if path.endswith(".1"):
            # the entries of the OPTIONS section: the .TP paragraphs' first lines
            section = text.split(".SH OPTIONS", 1)[-1].split("\n.SH ", 1)[0]
            text = "\n".join(re.findall(r"^\.TP\n(.*)$", section, re.M))
        for option in options:
            if option in text:
                passed += 1
            else:
                failed += 1
                print("FAIL %s does not mention %s" % (path, option))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
