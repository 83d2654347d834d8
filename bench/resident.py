#!/usr/bin/env python3
"""The pages of a run resident when it ends, per mapping and 64 KB window.

usage: resident.py RILL [SCRIPT] [-v]

Runs RILL on SCRIPT (default: an empty file) under ptrace, stops it as it
exits, and reads /proc/PID/pagemap: for every mapping, the kilobytes
resident and the aligned 64 KB windows they lie in (the kernel maps an
executable's pages in such windows around each page a run touches). With
-v each window is drawn, '#' a resident page and '.' another. The count is
exact where the peak that /usr/bin/time reports (%M) is not: that peak
comes from counters the kernel keeps per processor and sums late, and
moves by 128 KB from one run of the same program to the next. The shared
zero page (a page of the bss read before anything wrote it) is not counted.

Both figures depend on how the executable's file sits in the page cache:
a file the linker just wrote keeps small pages there, a copied or reread
one larger folios, which are mapped whole, so compare builds made alike.
"""
import collections
import ctypes
import os
import struct
import sys
import tempfile

PTRACE_TRACEME, PTRACE_CONT, PTRACE_SETOPTIONS = 0, 7, 0x4200
PTRACE_O_TRACEEXIT = 0x40


def main():
    args = [a for a in sys.argv[1:] if a != "-v"]
    if not args:
        print(__doc__)
        return 2
    verbose = "-v" in sys.argv
    rill = os.path.abspath(args[0])
    with tempfile.NamedTemporaryFile(suffix=".rill") as empty:
        script = args[1] if len(args) > 1 else empty.name
        libc = ctypes.CDLL(None, use_errno=True)
        libc.ptrace.restype = ctypes.c_long
        libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
        null = os.open(os.devnull, os.O_RDWR)
        pid = os.fork()
        if pid == 0:
            os.dup2(null, 0)
            os.dup2(null, 1)
            os.dup2(null, 2)
            libc.ptrace(PTRACE_TRACEME, 0, None, None)
            os.execv(rill, [rill, script])
        os.waitpid(pid, 0)
        libc.ptrace(PTRACE_SETOPTIONS, pid, None, ctypes.c_void_p(PTRACE_O_TRACEEXIT))
        libc.ptrace(PTRACE_CONT, pid, None, None)
        _, status = os.waitpid(pid, 0)
        if not os.WIFSTOPPED(status):
            print("resident.py: the run could not be stopped at its exit (ptrace refused?)")
            return 1
        maps = []
        frames = collections.Counter()
        with open("/proc/%d/pagemap" % pid, "rb") as pagemap:
            for line in open("/proc/%d/maps" % pid):
                fields = line.split()
                low, high = (int(x, 16) for x in fields[0].split("-"))
                if low >= 1 << 47:  # the vsyscall page
                    continue
                name = fields[5] if len(fields) > 5 else ""
                pages = []
                for address in range(low, high, 4096):
                    pagemap.seek(address // 4096 * 8)
                    entry = struct.unpack("Q", pagemap.read(8))[0]
                    present, frame = entry >> 63, entry & ((1 << 55) - 1)
                    pages.append((present, frame))
                    if present and frame and not name.startswith("/"):
                        frames[frame] += 1
                maps.append((fields, name, low, pages))
        libc.ptrace(PTRACE_CONT, pid, None, None)
        os.waitpid(pid, 0)
    # The zero page is the one frame that several anonymous pages share.
    zero = max(frames, key=frames.get) if frames and max(frames.values()) > 1 else None
    total = 0
    for fields, name, low, pages in maps:
        marks = "".join(("." if frame == zero else "#") if present else "."
                        for present, frame in pages)
        kb = marks.count("#") * 4
        total += kb
        marks = " " * (low // 4096 % 16) + marks
        windows = [marks[i:i + 16] for i in range(0, len(marks), 16)]
        print("%-26s %s %-16s %5d KB in %d windows" % (
            fields[0], fields[1], os.path.basename(name), kb,
            sum(1 for w in windows if "#" in w)))
        if verbose:
            print("    " + " ".join(windows))
    print("total %d KB" % total)
    return 0


if __name__ == "__main__":
    sys.exit(main())
