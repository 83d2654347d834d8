#!/usr/bin/env python3
"""Every include of src/ runs down the layers, never back up.

usage: check_layers.py SRC

The folders of src/ stand in layers, lowest first: base; platform; values;
state (the interpreter and what a line derives: plain state that every
layer above takes by reference); expr; fast (the specializations: the
steady kinds' table, their guards and fast forms, the statistics of their
use); the statements (control and builtins, side by side, neither naming
the other); the runtime (core); the tools; main.cpp on top. A source file includes headers of its own folder
and of folders below it. This reads every #include "folder/..."
of the sources and fails, naming the file, the line and the header, when
one names a folder above it (or the folder beside it).
"""
import os
import re
import sys

LAYERS = {
    "base": 0,
    "platform": 1,
    "values": 2,
    "state": 3,
    "expr": 4,
    "fast": 5,
    "control": 6,
    "builtins": 6,
    "core": 7,
    "tools": 8,
}
TOP = 9  # main.cpp

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"')


def layer_of(path):
    """The layer of a file under src/ (its folder's, or the top's)."""
    parts = path.split(os.sep)
    if len(parts) == 1:
        return TOP, None
    return LAYERS.get(parts[0]), parts[0]


def problems(src):
    found = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".cpp", ".hpp")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src)
            rank, folder = layer_of(rel)
            if rank is None:
                found.append(f"{rel}: the folder {folder}/ has no layer (add it to LAYERS)")
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m is None:
                        continue
                    to, header = m.group(1), m.group(1) + "/" + m.group(2)
                    if to == folder:
                        continue
                    target = LAYERS.get(to)
                    if target is None:
                        found.append(f"{rel}:{number}: includes {header}, of a folder with no layer")
                    elif target >= rank:
                        where = "beside" if target == rank else "above"
                        found.append(f"{rel}:{number}: includes {header}, from the layer {where} it")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    found = problems(sys.argv[1])
    for p in found:
        print(p)
    if found:
        print(f"{len(found)} include(s) run back up the layers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
