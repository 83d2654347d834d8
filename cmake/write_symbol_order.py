#!/usr/bin/env python3
"""Writes cmake/symbol-order.txt, the order in which the linker lays out the
functions of the rill executable.

usage: write_symbol_order.py RILL [WORKLOAD_DIR] [--jobs N] [--output FILE] [--profiles DIR]

RILL is a release build of rill (any layout). Every run below is made under
callgrind, which records the functions each run executes, and the list
names them in four groups, each function in the first group that runs it:

  0. what an empty file executes natively, single-stepped under ptrace with
     standard input /dev/null, a pipe and a file: every run executes it, and
     an empty script's memory is the 64 KB windows of the executable that
     this group and the read-only data below are spread over (valgrind does
     not show all of it: it hides the vDSO, whose set-up the static C
     library does at start-up, and may report another processor, for which
     the C library picks other variants of its string functions);
  1. the start-up and shut-down of a script printing one line
     (WORKLOAD_DIR/startup.rill), under callgrind and natively;
  2. ordinary runs: the other workloads of WORKLOAD_DIR (default: the
     yardstick's small tier, /work/shared/bench/workloads), the examples,
     the golden scripts of every folder but those of group 3, and the
     calculator reading standard input;
  3. the rest of the golden scripts: error reports, diagnostics, hostile
     input, other encodings, the checker's cases, and every run given an
     option (--check, --trace, --encoding, ...).

Within a group, functions that more of its runs execute come first, then
those with more instructions. After the groups come the other variants of
the C library functions they hold (those for other processors), one
instruction set after another. The linker (lld, --symbol-ordering-file)
places the sections of the listed functions at the start of the text, in
this order, and everything no run reached (the line editor, most of the C
library) after them, so an ordinary run touches few of the 64 KB windows
in which the kernel maps the executable's pages. The read-only data the
empty file and startup.rill read (found with lackey) is listed after the
functions, so that it also sits together.

The list only steers the layout: a name the executable no longer has is
passed over (the link gives no warning), and a function missing from the
list lands among the unlisted ones. Write it again after changes that
rename or add functions on the common paths (the test layout.symbol_order
fails when the list lacks a function an empty file executes, or names one
the executable no longer has), from a release build of the current sources;
it takes about two minutes on 15 processors:

    cmake -S . -B build && cmake --build build -j4
    python3 cmake/write_symbol_order.py build/rill
    cmake --build build      # relinks with the new list
"""
import argparse
import bisect
import collections
import concurrent.futures
import ctypes
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)

# Golden folders whose scripts are not ordinary runs.
SPECIAL_FOLDERS = {"diagnostics", "encoding", "errors", "hostile"}

# The calculator's input for the ordinary calculator run.
CALCULATOR_INPUT = b'1+2\n=ans*2\nx=7\nprint x*3\nprint "hi"\nend\n'

WRAPPER = """#!/bin/sh
# Runs rill under callgrind; a run given an option counts as group 3. A
# script that imports an endless source runs natively: under callgrind its
# reading up to the size limit takes minutes, and it runs nothing else an
# other loader script does not.
group=$LAYOUT_GROUP
case "$1" in --*) group=3 ;; esac
for script; do :; done
if [ -f "$script" ] && grep -q "^import /dev/zero" "$script"; then exec "$LAYOUT_RILL" "$@"; fi
exec valgrind --tool=callgrind --demangle=no --dump-line=no --compress-strings=no \\
    --compress-pos=no --callgrind-out-file="$LAYOUT_OUT/$group.%p" --log-file=/dev/null \\
    "$LAYOUT_RILL" "$@"
"""


def profile_runs(rill, workloads, out, jobs):
    """Runs every run of the three groups under callgrind into OUT."""
    wrapper = os.path.join(out, "rill")
    with open(wrapper, "w") as f:
        f.write(WRAPPER)
    os.chmod(wrapper, 0o755)

    def env(group):
        e = dict(os.environ)
        e.update(LAYOUT_GROUP=str(group), LAYOUT_OUT=out, LAYOUT_RILL=rill)
        e.pop("RILL_ENCODING", None)
        e.pop("RILL_REFERENCE", None)
        return e

    tasks = []
    # The empty script with standard input a pipe, /dev/null and a file,
    # standard output a pipe and /dev/null: what start-up asks of them
    # differs.
    startup = os.path.join(workloads, "startup.rill")
    for stdin in (b"", subprocess.DEVNULL, startup):
        for stdout in (subprocess.PIPE, subprocess.DEVNULL):
            tasks.append(([wrapper, startup], 1, stdin, workloads, stdout))
    for name in sorted(os.listdir(workloads)):
        if name.endswith(".rill") and name != "startup.rill":
            tasks.append(([wrapper, os.path.join(workloads, name)], 2, b"", workloads,
                          subprocess.DEVNULL))
    tasks.append(([wrapper], 2, CALCULATOR_INPUT, out, subprocess.DEVNULL))
    runner = os.path.join(SOURCE, "tests", "run_scripts.py")
    folders = [os.path.join(SOURCE, "examples")]
    scripts = os.path.join(SOURCE, "tests", "scripts")
    folders += [os.path.join(scripts, d) for d in sorted(os.listdir(scripts))]
    for folder in folders:
        group = 3 if os.path.basename(folder) in SPECIAL_FOLDERS else 2
        tasks.append(([sys.executable, runner, wrapper, folder], group, b"", out,
                      subprocess.DEVNULL))

    # The checker's cases (every run of them is given --check).
    tasks.append(([sys.executable, os.path.join(SOURCE, "tests", "check_scripts.py"), wrapper,
                   os.path.join(SOURCE, "tests", "check"), os.path.join(SOURCE, "examples")],
                  3, b"", out, subprocess.DEVNULL))

    def run(task):
        argv, group, stdin, cwd, stdout = task
        options = dict(stdout=stdout, stderr=subprocess.DEVNULL, env=env(group), cwd=cwd,
                       timeout=3600)
        if isinstance(stdin, bytes):
            subprocess.run(argv, input=stdin, **options)
        elif isinstance(stdin, str):
            with open(stdin, "rb") as f:
                subprocess.run(argv, stdin=f, **options)
        else:
            subprocess.run(argv, stdin=stdin, **options)

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(run, tasks))


def traced_run(rill, script, symbols, stdin=None):
    """The functions of RILL a run of SCRIPT executes natively, with the
    instructions each executes, found by single-stepping it under ptrace
    (empty when ptrace is refused). STDIN is a file to read standard input
    from, "pipe" for an empty pipe, or None for /dev/null. Valgrind shows a
    start-up of its own: it hides the vDSO (whose set-up the static C
    library does at start-up) and may report another processor (so the C
    library picks other variants of its string functions)."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.restype = ctypes.c_long
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    traceme, peekuser, singlestep = 0, 3, 9
    rip = ctypes.c_void_p(16 * 8)  # offsetof(struct user_regs_struct, rip)
    null = os.open(os.devnull, os.O_RDWR)
    if stdin == "pipe":
        source, writer = os.pipe()
        os.close(writer)
    elif stdin is not None:
        source = os.open(stdin, os.O_RDONLY)
    else:
        source = os.dup(null)
    pid = os.fork()
    if pid == 0:
        os.dup2(source, 0)
        os.dup2(null, 1)
        os.dup2(null, 2)
        libc.ptrace(traceme, 0, None, None)
        os.execv(rill, [rill, script])
    os.close(null)
    os.close(source)
    _, status = os.waitpid(pid, 0)
    steps = collections.Counter()
    if not os.WIFSTOPPED(status):  # not traced (ptrace refused)
        return steps
    while True:
        steps[libc.ptrace(peekuser, pid, rip, None)] += 1
        if libc.ptrace(singlestep, pid, None, None) != 0:
            break
        _, status = os.waitpid(pid, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            break
    functions = collections.Counter()
    for address, n in steps.items():
        if symbols.low <= address < symbols.high:
            functions[symbols.name_at(address)] += n
    return functions


def functions_of(path, binary, symbols):
    """The functions of BINARY a callgrind profile records, with their
    instruction counts."""
    cost = collections.Counter()
    current_object = None
    fn = None
    skip_next = False
    with open(path, errors="replace") as f:
        for line in f:
            if skip_next:
                skip_next = False
                continue
            if line.startswith("ob="):
                current_object = line[3:].strip()
            elif line.startswith("fn="):
                fn = line[3:].strip() if current_object == binary else None
                if fn is not None:
                    cost[fn] += 0
            elif line.startswith("calls="):
                skip_next = True  # the inclusive cost of the call
            elif fn is not None and line[:1].isdigit():
                parts = line.split()
                if len(parts) >= 2:
                    cost[fn] += int(parts[1])
    # Callgrind marks recursion levels ("name'2"), names code under a
    # symbol without a size by its address (crtbegin's functions), and
    # names some code in parentheses ("(below main)").
    functions = collections.Counter()
    for name, n in cost.items():
        name = re.sub(r"'[0-9]+$", "", name)
        if name.startswith("0x"):
            name = symbols.name_at(int(name, 16))
        if name and not name.startswith("("):
            functions[name] += n
    return functions


# The instruction sets of the C library's function variants ("__strlen_evex",
# "__memmove_avx_unaligned_erms"), in the order they are laid out.
VARIANT_SETS = ["evex", "evex512", "avx512", "avx2", "avx", "fma", "fma4", "sse4_2", "sse42",
                "sse4_1", "ssse3", "sse2"]
VARIANT = re.compile(r"^(__\w+?)_(%s)(_\w+)?$" % "|".join(sorted(VARIANT_SETS, key=len,
                                                                   reverse=True)))


def variant_rank(name):
    """Where a variant goes among the others: by instruction set, those for
    transactional memory last."""
    match = VARIANT.match(name)
    rank = VARIANT_SETS.index(match.group(2)) if match else len(VARIANT_SETS)
    return rank + (len(VARIANT_SETS) + 1 if name.endswith("_rtm") else 0)


LINKER_DEFINED = re.compile(r"^__(preinit|init|fini)_array_(start|end)$")


class CodeSymbols:
    """The code symbols of an executable, by address."""

    def __init__(self, rill):
        at = collections.defaultdict(list)
        for line in subprocess.run(["nm", "--defined-only", rill], capture_output=True,
                                   text=True, check=True).stdout.splitlines():
            parts = line.split()
            # (lld's bounds of the initializer arrays can fall on code)
            if len(parts) == 3 and parts[1] in "tTWi" and not LINKER_DEFINED.match(parts[2]):
                at[int(parts[0], 16)].append(parts[2])
        # The executable segment.
        self.low = self.high = 0
        for line in subprocess.run(["readelf", "-lW", rill], capture_output=True, text=True,
                                   check=True).stdout.splitlines():
            parts = line.split()
            if parts[:1] == ["LOAD"] and "E" in parts[6:]:
                self.low = int(parts[2], 16)
                self.high = self.low + int(parts[5], 16)
        self.starts = sorted(at)
        self.at = at
        # For every name, the names of its address.
        self.aliases = {name: names for names in at.values() for name in names}
        # The variants of each C library function, by the function's name.
        self.by_base = collections.defaultdict(list)
        for names in at.values():
            for name in names:
                match = VARIANT.match(name)
                if match:
                    self.by_base[match.group(1)].append(name)

    def variants(self, name):
        """The other variants of NAME, when it is one."""
        match = VARIANT.match(name)
        if not match:
            return []
        return [v for v in self.by_base[match.group(1)] if v != name]

    def name_at(self, address):
        """The name of the symbol at or before ADDRESS."""
        i = bisect.bisect_right(self.starts, address) - 1
        return self.at[self.starts[i]][0] if i >= 0 else None


def rodata_of_run(rill, script, out):
    """The named read-only objects a run of SCRIPT reads, in the order of
    their first read."""
    log = os.path.join(out, "lackey.log")
    subprocess.run(["valgrind", "--tool=lackey", "--trace-mem=yes", "--log-file=" + log,
                    rill, script],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    sections = subprocess.run(["readelf", "-SW", rill], capture_output=True, text=True,
                              check=True).stdout
    low = high = None
    for line in sections.splitlines():
        parts = line.replace("[ ", "[").split()
        if len(parts) > 4 and parts[1] == ".rodata":
            low = int(parts[3], 16)
            high = low + int(parts[5], 16)
    if low is None:
        return []
    symbols = []
    for line in subprocess.run(["nm", "-n", "-S", "--defined-only", rill], capture_output=True,
                               text=True, check=True).stdout.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in "rR":
            symbols.append((int(parts[0], 16), int(parts[1], 16), parts[3]))
    starts = [s[0] for s in symbols]
    seen = []
    known = set()
    with open(log) as f:
        for line in f:
            if line[:2] not in (" L", " M"):
                continue
            address = int(line[3:].split(",")[0], 16)
            if not low <= address < high:
                continue
            i = bisect.bisect_right(starts, address) - 1
            if i >= 0 and address < symbols[i][0] + symbols[i][1]:
                name = symbols[i][2]
                if name not in known:
                    known.add(name)
                    seen.append(name)
    return seen


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("rill")
    parser.add_argument("workloads", nargs="?", default="/work/shared/bench/workloads")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--output", default=os.path.join(HERE, "symbol-order.txt"))
    parser.add_argument("--profiles", help="keep the profiles in this directory, and read them "
                        "from there instead of running again when it holds them")
    args = parser.parse_args()
    rill = os.path.realpath(args.rill)
    if shutil.which("valgrind") is None:
        sys.exit("write_symbol_order.py: valgrind is not installed")
    if not os.path.isfile(os.path.join(args.workloads, "startup.rill")):
        sys.exit("write_symbol_order.py: no startup.rill in " + args.workloads)

    with tempfile.TemporaryDirectory(prefix="rill-layout-") as temporary:
        out = temporary
        if args.profiles:
            out = os.path.abspath(args.profiles)
            os.makedirs(out, exist_ok=True)
        if not any(name.startswith("1.") for name in os.listdir(out)):
            profile_runs(rill, os.path.abspath(args.workloads), out, args.jobs)
        symbols = CodeSymbols(rill)
        runs = collections.defaultdict(list)
        for name in os.listdir(out):
            group, _, pid = name.partition(".")
            if group in ("1", "2", "3") and pid.isdigit():
                runs[int(group)].append(functions_of(os.path.join(out, name), rill, symbols))
        if not runs[1]:
            sys.exit("write_symbol_order.py: the start-up run left no profile")
        startup = os.path.join(os.path.abspath(args.workloads), "startup.rill")
        empty = os.path.join(temporary, "empty.rill")
        open(empty, "w").close()
        if platform.system() == "Linux" and platform.machine() == "x86_64":
            for stdin in (None, "pipe", startup):
                runs[0].append(traced_run(rill, empty, symbols, stdin))
            runs[1].append(traced_run(rill, startup, symbols))
            if not any(runs[0]):
                print("write_symbol_order.py: ptrace refused; the empty file's native run "
                      "is left out", file=sys.stderr)
        rodata = rodata_of_run(rill, empty, out)
        rodata += [name for name in rodata_of_run(rill, startup, out) if name not in rodata]

    aliases = symbols.aliases
    placed = set()
    listed = 0
    lines = []

    def place(name):
        # Every name of the function's address: the profile names one of
        # them, and the linker may know the section by another (an IFUNC's
        # resolver is known by its local name).
        lines.extend([name] + [a for a in aliases.get(name, ()) if a not in placed and a != name])
        placed.update(aliases.get(name, (name,)))
        placed.add(name)

    ran = []
    for group in (0, 1, 2, 3):
        count = collections.Counter()
        cost = collections.Counter()
        for functions in runs[group]:
            for name, n in functions.items():
                count[name] += 1
                cost[name] += n
        order = sorted((name for name in count if name not in placed),
                       key=lambda name: (-count[name], -cost[name], name))
        lines.append("# group %d: %d runs, %d functions" % (group, len(runs[group]), len(order)))
        listed += len(order)
        for name in order:
            place(name)
        ran += order
    # The C library picks one variant of its string and mathematical
    # functions for the processor it runs on (valgrind's and this machine's
    # are among those above): the other variants of those the groups ran
    # follow them, one instruction set after another, so that each other
    # processor's choices sit together.
    others = sorted({v for name in ran for v in symbols.variants(name) if v not in placed},
                    key=lambda v: (variant_rank(v), v))
    lines.append("# the other variants of those C library functions: %d" % len(others))
    for name in others:
        place(name)
    lines.append("# read-only data of the start-up: %d objects" % len(rodata))
    lines += [name for name in rodata if name not in placed]

    header = [
        "# The order of the rill executable's functions and read-only data",
        "# for the linker (lld --symbol-ordering-file), written by",
        "# cmake/write_symbol_order.py from callgrind runs; see that script.",
    ]
    with open(args.output, "w") as f:
        f.write("\n".join(header + lines) + "\n")
    print("%s: %d functions, %d read-only objects" % (args.output, listed, len(rodata)))


if __name__ == "__main__":
    main()
