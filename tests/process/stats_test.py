"""The run's statistics: --stats and RILL_STATS=1 write the same lines to
standard error at the end of the run, after everything the script printed,
and change nothing else; reference mode takes no fast form; a program
replaced by load is summed up with the one that ran last.

usage: stats_test.py RILL
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Checks, Scratch  # noqa: E402

LOOP = """s=0
for i=1 to 50
s=s+i
print i
next i
print s
"""

OTHER = """for k=1 to 3
output k
next k
print ""
"""

LINE = re.compile(rb"^stats: [a-z_]+ taken \d+ missed \d+ deopted \d+ respecialized \d+$")
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
# The specializations' names, in the order of the table of steady kinds
# (a kind with a name is a specialization), and the golden floors.
ROW = re.compile(r'STEADY\((\w+), \w+, \w+, "(\w*)", \w+\)')
with open(os.path.join(SOURCE, "src", "fast", "steady_kinds.hpp"), encoding="utf-8") as f:
    SPECIALIZATIONS = [m.group(2).encode() for m in ROW.finditer(f.read()) if m.group(2)]
SCRIPTS = os.path.join(SOURCE, "tests", "scripts")


def floors():
    """The specializations some golden script's NAME.stats gives a floor."""
    named = set()
    for root, _, files in os.walk(SCRIPTS):
        for name in files:
            if name.endswith(".stats"):
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    for line in f:
                        if line.strip() and not line.startswith("#"):
                            named.add(line.split()[0].encode())
    return named


def run(scratch, script, args=(), env_extra=None):
    env = {k: v for k, v in os.environ.items() if k not in ("RILL_STATS", "RILL_REFERENCE")}
    env.update(env_extra or {})
    p = subprocess.run([scratch.rill] + list(args) + [script], cwd=scratch.dir, env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                       timeout=30)
    return p.returncode, p.stdout, p.stderr


def taken(stderr, name):
    m = re.search(rb"^stats: " + name + rb" taken (\d+)", stderr, re.M)
    return int(m.group(1)) if m else None


def main():
    checks = Checks()
    checks.check(len(SPECIALIZATIONS) > 0, "the table of steady kinds names its specializations")
    unwatched = [n for n in SPECIALIZATIONS if n not in floors()]
    checks.check(not unwatched, "every specialization has a golden floor (NAME.stats), so that one "
                 "switched off fails a test", repr(unwatched))
    scratch = Scratch(sys.argv[1])
    try:
        scratch.write("loop.rill", LOOP)
        scratch.write("other.rill", OTHER)
        scratch.write("loads.rill", LOOP + 'load "other.rill"\n')
        plain = run(scratch, "loop.rill")
        option = run(scratch, "loop.rill", ["--stats"])
        variable = run(scratch, "loop.rill", env_extra={"RILL_STATS": "1"})
        checks.check(plain[2] == b"", "without statistics nothing goes to standard error",
                     repr(plain[2]))
        checks.check(option[:2] == plain[:2] and variable[:2] == plain[:2],
                     "standard output and the status are those of a run without statistics")
        checks.check(option[2] == variable[2], "--stats and RILL_STATS=1 write the same",
                     repr((option[2], variable[2])))
        lines = option[2].split(b"\n")
        checks.check(lines[-1] == b"" and all(LINE.match(l) for l in lines[:len(SPECIALIZATIONS)]) and
                     [l.split()[1] for l in lines[:len(SPECIALIZATIONS)]] == SPECIALIZATIONS,
                     "a line for each specialization, in the table's order", repr(option[2]))
        # (Floors, not exact counts: a line becomes steady after a pass or two.)
        checks.check(taken(option[2], b"counted_next") >= 40 and taken(option[2], b"settled_assign") >= 40,
                     "next and the sum take their fast forms on their later passes",
                     repr(option[2]))
        checks.check(b"stats: generic print 1 line: loop.rill:4\n" in option[2] and
                     b"loop.rill:1" not in option[2] and b"loop.rill:6" not in option[2],
                     "the line that ran again without a fast form is named; lines run once are not",
                     repr(option[2]))
        reference = run(scratch, "loop.rill", ["--stats"], {"RILL_REFERENCE": "1"})
        checks.check(reference[1] == plain[1] and
                     all(taken(reference[2], n) == 0 for n in SPECIALIZATIONS) and
                     b"stats: generic assignment 1 line: loop.rill:3" in reference[2],
                     "reference mode takes no fast form", repr(reference[2]))
        loads = run(scratch, "loads.rill", ["--stats"])
        checks.check(loads[0] == 0 and b"stats: generic print 1 line: loads.rill:4\n" in loads[2] and
                     b"stats: generic output 1 line: other.rill:2\n" in loads[2],
                     "the program a load replaced is counted with the one that ran last",
                     repr(loads[2]))
    finally:
        scratch.close()
    checks.finish()


if __name__ == "__main__":
    main()
