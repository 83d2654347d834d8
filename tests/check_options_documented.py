#!/usr/bin/env python3
"""Every option of --help is in the manual.

usage: check_options_documented.py RILL FILE...

Takes the options that `RILL --help` lists (the words that start with two
dashes) and fails for each one that a FILE does not mention (a man page
writes its dashes as \\-).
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
    options = sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*", usage)))
    passed = failed = 0
    for path in sys.argv[2:]:
        text = open(path, encoding="utf-8").read().replace("\\-", "-")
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
