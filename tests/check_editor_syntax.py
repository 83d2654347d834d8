#!/usr/bin/env python3
"""The editor files colour a script as rill reads it.

usage: check_editor_syntax.py textmate GRAMMAR.json
       check_editor_syntax.py vim VIM_DIRECTORY

One sample script holds every kind of thing the files must tell apart:
keywords, commands, built-ins, strings with their escapes (and a quote that
is no comment inside them), comments, labels, subroutine heads and ends,
numbers (an exponent has no sign: in 1e-3 the minus is an operator) and
operators. Each case names a piece of a line and what it must be coloured
as; the kinds are written once here and mapped to the TextMate scope and
to the Vim group.

textmate: the grammar is run over the sample by a small TextMate scanner
(at each place the rule that matches first wins, a begin/end rule's end
before its own rules) and the scope at each piece is compared.
vim: Vim loads the syntax and ftdetect files with no user setting and
reports the syntax group at each piece; *.rill files and scripts whose #!
line runs rill must get the rill file type. Exits with 77 (skipped) where
Vim is not installed.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SAMPLE = [
    "#!/usr/bin/env rill",
    "' a comment line",
    "@area w,h",
    "  this=w*h",
    "_@",
    "loop:",
    "print \"say \\\"hi\\\" \\x41 it's\" ' the end",
    "x=1e-3+2.5",
    "if x<>2 && y>=1 || z%2 then goto loop:",
    "sqrt 2",
    "for i=1 to 10 step 2",
    "next i",
    "printer=system.err.msg+endif.x",
]

# (line number from 1, the piece, its occurrence on the line from 1, kind)
CASES = [
    (1, "#!/usr/bin/env rill", 1, "shebang"),
    (2, "' a comment line", 1, "comment"),
    (3, "@area", 1, "head"),
    (4, "this", 1, "system"),
    (4, "*", 1, "operator"),
    (5, "_@", 1, "subend"),
    (6, "loop:", 1, "label"),
    (7, "print", 1, "command"),
    (7, "say", 1, "string"),
    (7, "\\\"", 1, "escape"),
    (7, "\\x41", 1, "escape"),
    (7, "it's", 1, "string"),
    (7, "' the end", 1, "comment"),
    (8, "1e", 1, "number"),
    (8, "-", 1, "operator"),
    (8, "3", 1, "number"),
    (8, "2.5", 1, "number"),
    (9, "if", 1, "keyword"),
    (9, "<>", 1, "operator"),
    (9, "&&", 1, "operator"),
    (9, ">=", 1, "operator"),
    (9, "||", 1, "operator"),
    (9, "%", 1, "operator"),
    (9, "then", 1, "keyword"),
    (9, "goto", 1, "keyword"),
    (10, "sqrt", 1, "function"),
    (10, "2", 1, "number"),
    (11, "for", 1, "keyword"),
    (11, "to", 1, "keyword"),
    (11, "step", 1, "keyword"),
    (12, "next", 1, "keyword"),
    (13, "printer", 1, "plain"),
    (13, "system.err.msg", 1, "system"),
    (13, "endif.x", 1, "plain"),
]

TEXTMATE = {
    "shebang": "comment.line.shebang.rill",
    "comment": "comment.line.quote.rill",
    "head": "entity.name.function.rill",
    "system": "variable.language.rill",
    "operator": "keyword.operator.rill",
    "subend": "keyword.control.end-subroutine.rill",
    "label": "entity.name.label.rill",
    "command": "support.function.command.rill",
    "string": "string.quoted.double.rill",
    "escape": "constant.character.escape.rill",
    "number": "constant.numeric.rill",
    "keyword": "keyword.control.rill",
    "function": "support.function.builtin.rill",
    "plain": None,  # a name that holds a keyword is no keyword
}

VIM = {
    "shebang": "rillShebang",
    "comment": "rillComment",
    "head": "rillSubHead",
    "system": "rillSystemVariable",
    "operator": "rillOperator",
    "subend": "rillSubEnd",
    "label": "rillLabel",
    "command": "rillCommand",
    "string": "rillString",
    "escape": "rillEscape",
    "number": "rillNumber",
    "keyword": "rillStatement",
    "function": "rillFunction",
    "plain": "",
}


def column(case):
    """The 0-based column of the case's piece on its line."""
    line, piece, nth, _ = case
    text = SAMPLE[line - 1]
    at = -1
    for _ in range(nth):
        at = text.find(piece, at + 1)
        if at < 0:
            raise SystemExit("the sample has no %r on line %d" % (piece, line))
    return at


# --- TextMate -----------------------------------------------------------

def compile_rule(regex, first_line):
    # \A is the start of the document: only the first line can match it.
    if not first_line:
        regex = regex.replace("\\A", "(?!)")
    return re.compile(regex)


def resolve(grammar, rule):
    while "include" in rule:
        rule = grammar["repository"][rule["include"][1:]]
    return rule


def scan_line(grammar, text, first_line):
    """The innermost scope name of each byte of one line."""
    ops = []  # (start, end, name), outer regions before what is inside them

    def paint_match(m, rule):
        ops.append((m.start(), m.end(), rule.get("name")))
        for k, c in rule.get("captures", {}).items():
            if m.group(int(k)) is not None:
                ops.append((m.start(int(k)), m.end(int(k)), c.get("name")))

    def run(patterns, pos, end_regex):
        """Scans from pos; returns where the enclosing region ends."""
        while pos <= len(text):
            best = None
            if end_regex is not None:
                m = compile_rule(end_regex, first_line).search(text, pos)
                if m:
                    best = (m.start(), m, None)
            for p in patterns:
                r = resolve(grammar, p)
                m = compile_rule(r.get("match", r.get("begin")), first_line).search(text, pos)
                if m and (best is None or m.start() < best[0]):
                    best = (m.start(), m, r)
            if best is None:
                return len(text)
            _, m, r = best
            if r is None:
                return m.end()
            if "match" in r:
                paint_match(m, r)
                stop = m.end()
            else:
                slot = len(ops)
                ops.append(None)
                stop = run(r.get("patterns", []), m.end(), r["end"])
                ops[slot] = (m.start(), stop, r.get("name"))
            pos = stop if stop > pos else pos + 1
        return len(text)

    run(grammar["patterns"], 0, None)
    scopes = [None] * len(text)
    for start, end, name in ops:
        if name:
            for i in range(start, end):
                scopes[i] = name
    return scopes


def check_textmate(path):
    grammar = json.load(open(path, encoding="utf-8"))
    painted = [scan_line(grammar, t, i == 0) for i, t in enumerate(SAMPLE)]
    failed = 0
    for case in CASES:
        line, piece, _, kind = case
        at = column(case)
        got = set(painted[line - 1][at:at + len(piece)])
        if got != {TEXTMATE[kind]}:
            failed += 1
            print("FAIL line %d %r: %s, expected %s" % (line, piece, sorted(map(str, got)), TEXTMATE[kind]))
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


# --- Vim ----------------------------------------------------------------

def check_vim(directory):
    vim = shutil.which("vim")
    if vim is None:
        print("vim is not installed: skipped")
        return 77
    directory = os.path.abspath(directory)
    with tempfile.TemporaryDirectory(prefix="rill-vim-") as tmp:
        sample = os.path.join(tmp, "sample.rill")
        with open(sample, "w", encoding="utf-8") as f:
            f.write("\n".join(SAMPLE) + "\n")
        bare = os.path.join(tmp, "tool")
        with open(bare, "w", encoding="utf-8") as f:
            f.write("#!/usr/bin/env rill\nprint 1\n")
        out = os.path.join(tmp, "groups.txt")
        probes = ",".join("[%d,%d]" % (c[0], column(c) + 1) for c in CASES)
        script = os.path.join(tmp, "probe.vim")
        with open(script, "w", encoding="utf-8") as f:
            f.write("\n".join([
                "set nocompatible",
                "let &runtimepath = '%s,' . &runtimepath" % directory,
                "filetype on",
                "syntax on",
                "edit %s" % sample,
                "let r = [&filetype]",
                "for [l, c] in [%s]" % probes,
                "  call add(r, synIDattr(synID(l, c, 1), 'name'))",
                "endfor",
                "edit %s" % bare,
                "call add(r, &filetype)",
                "call writefile(r, '%s')" % out,
                "qall!",
            ]) + "\n")
        subprocess.run([vim, "-u", "NONE", "-i", "NONE", "-N", "-n", "-es", "-S", script],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, cwd=tmp)
        if not os.path.exists(out):
            print("FAIL vim wrote no result")
            return 1
        got = open(out, encoding="utf-8").read().split("\n")
    failed = 0
    if got[0] != "rill":
        failed += 1
        print("FAIL sample.rill has the file type %r" % got[0])
    if got[len(CASES) + 1] != "rill":
        failed += 1
        print("FAIL a script whose #! line runs rill has the file type %r" % got[len(CASES) + 1])
    for case, group in zip(CASES, got[1:]):
        line, piece, _, kind = case
        if group != VIM[kind]:
            failed += 1
            print("FAIL line %d %r: %r, expected %s" % (line, piece, group, VIM[kind]))
    print("%d passed, %d failed" % (len(CASES) + 2 - failed, failed))
    return 1 if failed else 0


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("textmate", "vim"):
        print(__doc__)
        return 2
    if sys.argv[1] == "textmate":
        return check_textmate(sys.argv[2])
    return check_vim(sys.argv[2])


if __name__ == "__main__":
    sys.exit(main())
