#!/usr/bin/env python3
"""Runs the examples of the manual.

usage: run_doc_examples.py RILL FILE.md...

An example is a fenced block marked ```rill (a script) or ```calculator
(lines typed at the calculator), optionally followed by an ```input block
(standard input of the script) and then by an ```output block: what rill
writes to standard output, byte for byte. Only blank lines may stand between
the blocks. Every ```rill and ```calculator block must have its output block,
so that no example of the manual goes untested, and every ```input and
```output block an example, so that none only looks tested.

A ```rill block whose fence carries file=NAME is no example of its own: it
is written as NAME beside the next example's script (a file it imports).
Other words on a ```rill fence:
  name=NAME      the script is written as NAME (example.rill otherwise)
  option=WORD    WORD is given to rill before the script (--check ...)

Words after the language name of an output fence change the comparison:
  status=N   the exit status must be N (0 otherwise)
  escapes    \\e, \\t, \\r and \\xHH in the block stand for those bytes
  no-eol     the output does not end with a line feed
  stderr     the block is what rill writes to standard error (standard
             output is then not compared)

Each example runs in a fresh temporary directory (as example.rill there), so
examples that write files leave nothing behind.

Every ```rill example that is not itself a check (no option=--check) must
also check clean: `rill --check --strict` on it, with its options and its
files, writes nothing and exits with 0. An example whose trap is the point
says so with a comment "' rill: ignore CODE".
"""
import os
import re
import subprocess
import sys
import tempfile

# The examples run with no setting of the user's that changes what rill does;
# RILL_REFERENCE, the mode the tests choose, is kept (the output is the same).
ENVIRONMENT = {k: v for k, v in os.environ.items()
               if not k.startswith("RILL_") or k == "RILL_REFERENCE"}

FENCE = re.compile(r"^```(\S*)(.*)$")


class Example:
    def __init__(self, path, line, kind, code):
        self.path = path
        self.line = line
        self.kind = kind          # "rill" or "calculator"
        self.code = code
        self.stdin = ""
        self.output = None
        self.options = []
        self.files = {}           # name -> text, written beside the script
        self.name = "example.rill"
        self.rill_options = []    # words given to rill before the script


def blocks(path):
    """The fenced blocks of a Markdown file: (line number, language, words,
    text, number of the line after the closing fence)."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        start = i
        body = []
        i += 1
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        if i >= len(lines):
            raise SystemExit("%s:%d: fenced block without its end" % (path, start + 1))
        found.append((start + 1, m.group(1), m.group(2).split(), body, i + 1))
        i += 1
    return lines, found


def examples(path):
    lines, found = blocks(path)
    result = []
    problems = []

    def adjacent(prev_end, nxt):
        # only blank lines between the closing fence and the next block
        return all(lines[k].strip() == "" for k in range(prev_end, nxt[0] - 1))

    fixtures = {}
    k = 0
    while k < len(found):
        line, lang, words, body, end = found[k]
        k += 1
        if lang in ("input", "output"):
            # an output that no example owns would look tested and be not
            problems.append("%s:%d: %s block that follows no example" % (path, line, lang))
            continue
        if lang not in ("rill", "calculator"):
            continue
        named = [w[len("file="):] for w in words if w.startswith("file=")]
        if lang == "rill" and named:
            fixtures[named[0]] = "\n".join(body) + "\n"
            continue
        ex = Example(path, line, lang, "\n".join(body) + "\n")
        for w in words:
            if w.startswith("name="):
                ex.name = w[len("name="):]
            elif w.startswith("option="):
                ex.rill_options.append(w[len("option="):])
        ex.files = fixtures
        fixtures = {}
        if k < len(found) and found[k][1] == "input" and adjacent(end, found[k]):
            ex.stdin = "\n".join(found[k][3]) + "\n"
            end = found[k][4]
            k += 1
        if k < len(found) and found[k][1] == "output" and adjacent(end, found[k]):
            ex.output = found[k][3]
            ex.options = found[k][2]
            k += 1
            result.append(ex)
        else:
            problems.append("%s:%d: %s example without an output block" % (path, line, lang))
    if fixtures:
        problems.append("%s: file=%s with no example after it" % (path, ", ".join(sorted(fixtures))))
    return result, problems


def decode(text):
    out = bytearray()
    i = 0
    data = text.encode("utf-8")
    while i < len(data):
        c = data[i]
        if c == 0x5C and i + 1 < len(data):
            n = chr(data[i + 1])
            if n == "e":
                out.append(0x1B)
                i += 2
                continue
            if n == "t":
                out.append(0x09)
                i += 2
                continue
            if n == "r":
                out.append(0x0D)
                i += 2
                continue
            if n == "\\":
                out.append(0x5C)
                i += 2
                continue
            if n == "x" and i + 3 < len(data):
                out.append(int(data[i + 2:i + 4].decode(), 16))
                i += 4
                continue
        out.append(c)
        i += 1
    return bytes(out)


def expected_bytes(ex):
    text = "\n".join(ex.output)
    if "no-eol" not in ex.options:
        text += "\n"
    if "escapes" in ex.options:
        return decode(text)
    return text.encode("utf-8")


def expected_status(ex):
    for w in ex.options:
        if w.startswith("status="):
            return int(w[len("status="):])
    return 0


def show(data):
    return data.decode("utf-8", "backslashreplace").replace("\x1b", "\\e")


def run(rill, ex):
    with tempfile.TemporaryDirectory(prefix="rill-doc-") as tmp:
        for name, text in ex.files.items():
            with open(os.path.join(tmp, name), "w", encoding="utf-8") as f:
                f.write(text)
        if ex.kind == "rill":
            script = os.path.join(tmp, ex.name)
            with open(script, "w", encoding="utf-8") as f:
                f.write(ex.code)
            command = [rill] + ex.rill_options + [ex.name]
            stdin = ex.stdin
        else:
            command = [rill]
            stdin = ex.code
        try:
            proc = subprocess.run(command, cwd=tmp, env=ENVIRONMENT, input=stdin.encode("utf-8"),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=60)
        except subprocess.TimeoutExpired:
            return "timed out"
        checked = None
        if ex.kind == "rill" and "--check" not in ex.rill_options:
            checked = subprocess.run([rill, "--check", "--strict"] + ex.rill_options + [ex.name], cwd=tmp,
                                     env=ENVIRONMENT, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, timeout=60)
    problems = []
    if checked is not None and (checked.returncode, checked.stdout, checked.stderr) != (0, b"", b""):
        problems.append("does not check clean (status %d):\n%s" % (checked.returncode, show(checked.stderr)))
    want = expected_bytes(ex)
    got = proc.stderr if "stderr" in ex.options else proc.stdout
    if got != want:
        problems.append("expected:\n%s\nactual:\n%s" % (show(want), show(got)))
    if proc.returncode != expected_status(ex):
        problems.append("exit status %d, expected %d; stderr: %s"
                        % (proc.returncode, expected_status(ex), show(proc.stderr)))
    return "\n".join(problems)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    rill = os.path.abspath(sys.argv[1])
    passed = failed = 0
    for path in sys.argv[2:]:
        found, problems = examples(path)
        for p in problems:
            print("FAIL " + p)
            failed += 1
        for ex in found:
            detail = run(rill, ex)
            if detail:
                failed += 1
                print("FAIL %s:%d\n%s" % (os.path.relpath(ex.path), ex.line, detail))
            else:
                passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
