#!/usr/bin/env python3
"""Writes the language server's hover texts from the reference.

usage: write_reference_index.py REFERENCE.md OUT.cpp

For every section of the reference whose first ```text block gives the
syntax of statements, each statement's keyword gets its syntax lines and
the paragraph after the block; every table row whose first cell is a
backticked system or computed name (`system.err.msg`, `time.year`, `rand`)
gets the row's last cell as its description.
"""
import re
import sys


def c_string(text):
    out = ['"']
    for ch in text.encode("utf-8"):
        if ch == 0x22:
            out.append('\\"')
        elif ch == 0x5C:
            out.append("\\\\")
        elif ch == 0x0A:
            out.append("\\n")
        elif 0x20 <= ch < 0x7F:
            out.append(chr(ch))
        else:
            out.append('\\%03o' % ch)
    out.append('"')
    return "".join(out)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
    entries = {}
    i = 0
    while i < len(lines):
        if not lines[i].startswith("### "):
            i += 1
            continue
        j = i + 1
        while j < len(lines) and lines[j].strip() == "":
            j += 1
        if j >= len(lines) or lines[j] != "```text":
            i += 1
            continue
        syntax = []
        j += 1
        while j < len(lines) and lines[j] != "```":
            syntax.append(lines[j])
            j += 1
        j += 1
        while j < len(lines) and lines[j].strip() == "":
            j += 1
        paragraph = []
        while j < len(lines) and lines[j].strip() != "" and not lines[j].startswith(("```", "#", "|")):
            paragraph.append(lines[j].strip())
            j += 1
        text = " ".join(paragraph)
        for line in syntax:
            m = re.match(r"^(_@|[a-z][a-z0-9]*)(?=\s|$)", line.strip())
            if not m:
                continue
            word = m.group(1)
            mine = [s.strip() for s in syntax if re.match(r"^" + re.escape(word) + r"(?=\s|$)", s.strip())]
            if word not in entries:
                entries[word] = ("\n".join(mine), text)
        i = j
    for line in lines:
        m = re.match(r"^\| `((?:system|time)\.[a-z.]+|rand)` \|(.*)\|\s*$", line)
        if m and m.group(1) not in entries:
            cells = [c.strip() for c in m.group(2).split("|")]
            entries[m.group(1)] = (m.group(1), cells[-1])
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("// Written by cmake/write_reference_index.py from docs/reference.md.\n")
        out.write('#include "tools/reference_index.hpp"\n\nnamespace rill {\n\n')
        # The texts are arrays of their own, not literals, so that they stay
        # out of the pooled strings every run reads from.
        out.write("namespace {\n\n")
        for k, word in enumerate(sorted(entries)):
            syntax, text = entries[word]
            out.write("const char WORD_%d[] = %s;\n" % (k, c_string(word)))
            out.write("const char SYNTAX_%d[] = %s;\n" % (k, c_string(syntax)))
            out.write("const char TEXT_%d[] = %s;\n" % (k, c_string(text)))
        out.write("\n}  // namespace\n\n")
        out.write("const ReferenceEntry REFERENCE_ENTRIES[] = {\n")
        for k, word in enumerate(sorted(entries)):
            out.write("    {WORD_%d, SYNTAX_%d, TEXT_%d},\n" % (k, k, k))
        out.write("};\n\nconst size_t REFERENCE_ENTRY_COUNT = sizeof REFERENCE_ENTRIES / sizeof REFERENCE_ENTRIES[0];\n\n")
        out.write("}  // namespace rill\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
