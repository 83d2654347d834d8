#!/usr/bin/env python3
"""Every name cmake/symbol-order.txt lists is a name the executable has.

usage: check_symbol_order.py RILL LIST

The list steers the linker's layout and the link passes over names the
program no longer has without a word, so a list gone stale only shows as
a larger run. This reads the executable's symbols with nm and fails,
naming them, when the list holds any it lacks: write the list again then
(python3 cmake/write_symbol_order.py build/rill; see the README). Only a
build laid out by the list (a release build linked statically by lld) is
checked, since other builds name their functions otherwise. Exits with 77
(skipped) where nm is not installed.
"""
import shutil
import subprocess
import sys


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    rill, listing = sys.argv[1], sys.argv[2]
    if shutil.which("nm") is None:
        print("nm is not installed: skipped")
        return 77
    proc = subprocess.run(["nm", "--defined-only", rill], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)
    if proc.returncode != 0:
        print(proc.stderr.decode("utf-8", "replace"))
        return 1
    present = set()
    for line in proc.stdout.decode("utf-8", "replace").splitlines():
        fields = line.split()
        if len(fields) >= 3:
            present.add(fields[2])
    with open(listing, encoding="utf-8") as f:
        listed = [line.strip() for line in f]
    listed = [name for name in listed if name and not name.startswith("#")]
    missing = [name for name in listed if name not in present]
    if not listed:
        print(f"{listing} lists no name")
        return 1
    if missing:
        print(f"{len(missing)} of the {len(listed)} names in {listing} are not in {rill}:")
        for name in missing:
            print("  " + name)
        print("write the list again: python3 cmake/write_symbol_order.py " + rill)
        return 1
    print(f"all {len(listed)} names in {listing} are in {rill}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
