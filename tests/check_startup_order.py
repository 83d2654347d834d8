#!/usr/bin/env python3
"""Every function an empty file executes is in the first group of
cmake/symbol-order.txt.

usage: check_startup_order.py RILL LIST

The first group of the list is what an empty file executes natively, laid
out together at the start of the text. A function start-up gains after the
list was written lands among the unlisted ones, where it keeps a 64 KB
window of the executable resident in every run: nothing else shows that
but a larger run. This single-steps RILL on an empty file (ptrace, as
cmake/write_symbol_order.py does) and fails, naming them, when it executes
functions the group lacks: write the list again then (python3
cmake/write_symbol_order.py build/rill; see docs/architecture.md). A
variant of a C library function counts as listed when another variant of
it is (another processor picks another one). Only a build laid out by the
list is checked; exits with 77 (skipped) where ptrace is refused or the
processor is not x86-64.
"""
import os
import platform
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "cmake"))
import write_symbol_order  # noqa: E402


def first_group(listing):
    """The names of the list's first group."""
    names = set()
    inside = False
    with open(listing, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("# group "):
                if inside:
                    break
                inside = True
            elif line.startswith("#"):
                if inside:
                    break
            elif inside and line:
                names.add(line)
    return names


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    rill, listing = sys.argv[1], sys.argv[2]
    if platform.system() != "Linux" or platform.machine() != "x86_64":
        print("not x86-64 Linux: skipped")
        return 77
    symbols = write_symbol_order.CodeSymbols(rill)
    with tempfile.TemporaryDirectory(prefix="rill-startup-") as temporary:
        empty = os.path.join(temporary, "empty.rill")
        open(empty, "w").close()
        ran = write_symbol_order.traced_run(rill, empty, symbols)
    if not ran:
        print("ptrace refused: skipped")
        return 77
    group = first_group(listing)

    def listed(name):
        names = [name] + symbols.aliases.get(name, []) + symbols.variants(name)
        return any(n in group for n in names)

    missing = sorted(name for name in ran if not listed(name))
    if missing:
        print(f"an empty file executes {len(missing)} functions the first group of "
              f"{listing} lacks:")
        for name in missing:
            print("  " + name)
        print("write the list again: python3 cmake/write_symbol_order.py " + rill)
        return 1
    print(f"the {len(ran)} functions an empty file executes are all in the first group")
    return 0


if __name__ == "__main__":
    sys.exit(main())
