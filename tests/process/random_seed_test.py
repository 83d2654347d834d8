"""rand with no seed given: runs started together, within the same second,
draw different sequences, and a load takes a fresh seed too.

usage: random_seed_test.py RILL
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Checks, Scratch  # noqa: E402

DRAWS = """n=0
loop:
output rand+" "
n=n+1
if n<8 then goto loop:
print ""
"""

RUNS = 6


def main():
    checks = Checks()
    scratch = Scratch(sys.argv[1])
    try:
        scratch.write("draws.rill", DRAWS)
        scratch.write("twice.rill", DRAWS + 'load "draws.rill"\n')
        env = {k: v for k, v in os.environ.items() if k != "RILL_SEED"}
        # Started at once: today's machines start them all within far less
        # than a second, so a seed of whole seconds would repeat.
        procs = [subprocess.Popen([scratch.rill, "draws.rill"], cwd=scratch.dir, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                 for _ in range(RUNS)]
        outputs = [p.communicate(timeout=30)[0] for p in procs]
        checks.check(all(p.returncode == 0 for p in procs), "every run ends with status 0")
        values = [[int(w) for w in o.split()] for o in outputs]
        checks.check(all(len(v) == 8 and all(0 <= x <= 9998 for x in v) for v in values),
                     "eight numbers from 0 to 9998 a run", repr(outputs))
        checks.check(len(set(outputs)) == RUNS, "runs started together draw different sequences",
                     repr(outputs))
        p = subprocess.run([scratch.rill, "twice.rill"], cwd=scratch.dir, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        lines = p.stdout.split(b"\n")
        checks.check(p.returncode == 0 and len(lines) == 3 and lines[0] != lines[1],
                     "a load draws a new sequence", repr(p.stdout))
    finally:
        scratch.close()
    checks.finish()


if __name__ == "__main__":
    main()
