#!/usr/bin/env python3
"""Golden script runner.

usage: run_scripts.py RILL DIR

For every NAME.rill below DIR: copies the script's folder to a temporary
directory, runs `RILL NAME.rill ARGS...` there with NAME.in (if present) as
standard input (empty input otherwise) and the words of NAME.args (one a
line) as further arguments, and compares standard output byte for byte with
NAME.out. The words of NAME.options (one a line) go before the script, the
lines of NAME.env (NAME=VALUE) are added to its environment (which never
holds RILL_ENCODING or RILL_SEED otherwise), and NAME.err, when present, must equal
standard error byte for byte. NAME.status, when present, holds the expected
exit status (0 otherwise). A script without a NAME.out is a fixture
(imported or loaded by another script) and is not run by itself.

NAME.stats holds floors of the run's statistics, one "SPECIALIZATION
[COUNT] N" a line (# starts a comment; COUNT is taken, missed, deopted or
respecialized, taken when left out): outside reference mode the script
runs with RILL_STATS=1, and each count named must be at least N. The statistics' lines are taken off standard error before it is
compared with NAME.err.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def escape(data: bytes) -> str:
    out = []
    for b in data:
        if b == 0x5C:
            out.append("\\\\")
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        elif b == 0x0A:
            out.append("\\n")
        elif b == 0x09:
            out.append("\\t")
        elif b == 0x0D:
            out.append("\\r")
        else:
            out.append("\\x%02x" % b)
    return "".join(out)


def first_difference(expected: bytes, actual: bytes) -> str:
    exp_lines = expected.split(b"\n")
    act_lines = actual.split(b"\n")
    for i in range(max(len(exp_lines), len(act_lines))):
        e = exp_lines[i] if i < len(exp_lines) else None
        a = act_lines[i] if i < len(act_lines) else None
        if e != a:
            return "  line %d\n    expected: %s\n    actual:   %s" % (
                i + 1,
                "<none>" if e is None else escape(e),
                "<none>" if a is None else escape(a),
            )
    return "  (no line differs)"


def run_one(rill: str, script: str) -> tuple:
    folder = os.path.dirname(script)
    name = os.path.splitext(os.path.basename(script))[0]
    base = os.path.join(folder, name)
    expected = open(base + ".out", "rb").read()
    stdin = b""
    if os.path.exists(base + ".in"):
        stdin = open(base + ".in", "rb").read()
    args = []
    if os.path.exists(base + ".args"):
        args = [w for w in open(base + ".args", encoding="utf-8").read().split("\n") if w != ""]
    options = []
    if os.path.exists(base + ".options"):
        options = [w for w in open(base + ".options", encoding="utf-8").read().split("\n") if w != ""]
    env = dict(os.environ)
    env.pop("RILL_ENCODING", None)
    env.pop("RILL_SEED", None)
    env.pop("RILL_STATS", None)
    if os.path.exists(base + ".env"):
        for line in open(base + ".env", encoding="utf-8").read().split("\n"):
            if "=" in line:
                key, value = line.split("=", 1)
                env[key] = value
    floors = {}
    if os.path.exists(base + ".stats") and env.get("RILL_REFERENCE") != "1":
        for line in open(base + ".stats", encoding="utf-8").read().split("\n"):
            words = line.split("#", 1)[0].split()
            if len(words) == 2:
                words.insert(1, "taken")
            if len(words) == 3:
                floors[(words[0], words[1])] = int(words[2])
        env["RILL_STATS"] = "1"
    status = 0
    if os.path.exists(base + ".status"):
        status = int(open(base + ".status").read().strip())
    with tempfile.TemporaryDirectory(prefix="rill-golden-") as tmp:
        work = os.path.join(tmp, "w")
        shutil.copytree(folder, work)
        try:
            proc = subprocess.run(
                [rill] + options + [name + ".rill"] + args,
                cwd=work,
                env=env,
                input=stdin,
                stdout=subprocess.PIPE,
                stderr=subprocess.PIPE,
                timeout=300,
            )
        except subprocess.TimeoutExpired:
            return False, "  timed out"
    problems = []
    stderr = proc.stderr
    if floors:
        lines = stderr.split(b"\n")
        stats = [l for l in lines if l.startswith(b"stats: ")]
        stderr = b"\n".join(l for l in lines if not l.startswith(b"stats: "))
        counts = {}
        for l in stats:
            words = l.decode("utf-8", "replace").split()
            if len(words) == 10 and words[2] == "taken":
                for k in range(2, 10, 2):
                    counts[(words[1], words[k])] = int(words[k + 1])
        for key, floor in sorted(floors.items()):
            if key not in counts:
                problems.append("  statistics: no count %s %s" % key)
            elif counts[key] < floor:
                problems.append("  statistics: %s %s %d, at least %d expected" %
                                (key[0], key[1], counts[key], floor))
    if proc.stdout != expected:
        problems.append(first_difference(expected, proc.stdout))
    if os.path.exists(base + ".err"):
        expected_err = open(base + ".err", "rb").read()
        if stderr != expected_err:
            problems.append("  standard error:\n" + first_difference(expected_err, stderr))
    if proc.returncode != status:
        problems.append("  exit status %d, expected %d" % (proc.returncode, status))
        if stderr:
            problems.append("  stderr: " + escape(stderr[-2000:]))
    return not problems, "\n".join(problems)


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    rill = os.path.abspath(sys.argv[1])
    root = sys.argv[2]
    scripts = []
    for folder, _dirs, files in os.walk(root):
        for f in files:
            if f.endswith(".rill") and os.path.exists(os.path.join(folder, f[:-5] + ".out")):
                scripts.append(os.path.join(folder, f))
    scripts.sort()
    passed = failed = 0
    for s in scripts:
        ok, detail = run_one(rill, s)
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAIL %s\n%s" % (os.path.relpath(s, root), detail))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
