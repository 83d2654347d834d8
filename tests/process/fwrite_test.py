"""fwrite never destroys the old file: under a file-size limit, on a disk
with no room for a new file, when killed part-way, and through symbolic
links the target holds either its old contents or the complete new ones, keeps its mode, and no new file is left
behind (but after SIGKILL, which no process can clean up after). Devices,
FIFOs and the file standard output is on are written in place.

usage: fwrite_test.py RILL
"""
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Checks, Scratch  # noqa: E402

OLD = b"old line\r\n"

# Writes COUNT elements of ten bytes each into NAME, then prints the result.
WRITE = """for i=1 to {count}
a[i]="0123456789"
next i
fwrite a,"{name}",{count}
print fwrite
"""


def leftovers(s):
    return [n for n in os.listdir(s.dir) if n.startswith(".rill-")]


def limit_file_size(n):
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (n, n))


def main():
    checks = Checks()
    s = Scratch(sys.argv[1])
    try:
        # A file-size limit is a failure like a full disk: -1, no signal.
        s.write("t.txt", OLD)
        status, out, _ = s.run(WRITE.format(count=1000, name="t.txt"), preexec_fn=limit_file_size(4096))
        checks.check((status, out) == (0, b"-1\n"), "size limit: fwrite holds -1 and the run goes on", repr((status, out)))
        checks.check(s.read("t.txt") == OLD, "size limit: the old contents survive", repr(s.read("t.txt")[:40]))
        checks.check(leftovers(s) == [], "size limit: no new file left", repr(leftovers(s)))
        status, out, _ = s.run(WRITE.format(count=100, name="t.txt"), preexec_fn=limit_file_size(4096))
        checks.check(out == b"0\n" and s.read("t.txt") == b"0123456789\r\n" * 100,
                     "size limit: a write within it replaces the file", repr(out))
        # A child started by shell gets SIGXFSZ back at its default action.
        status, out, _ = s.run('shell "grep SigIgn /proc/self/status >sig.txt"\n')
        ignored = int(s.read("sig.txt").split()[1], 16)
        checks.check(not ignored & (1 << (signal.SIGXFSZ - 1)), "shell: the child does not ignore SIGXFSZ")

        # A disk with no room for a new file (every inode taken, and too
        # few blocks left for the new contents): the write fails and the
        # target is not touched. Written in place, the old file would be
        # emptied and then cut off half-way. The small disk is a tmpfs in a
        # mount namespace of our own (where there is none, not checked).
        if shutil.which("unshare"):
            s.write("full.rill", WRITE.format(count=3000, name="disk/t.txt"))
            os.mkdir(s.path("disk"))
            shell = ('mount -t tmpfs -o size=64k,nr_inodes=3 tmpfs disk || exit 77; '
                     'printf "old line\\r\\n" >disk/t.txt && head -c 40000 /dev/zero >disk/fill && '
                     '"$0" full.rill; cat disk/t.txt; ls -A disk')
            p = subprocess.run(["unshare", "-rm", "sh", "-c", shell, s.rill], cwd=s.dir,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
            if p.returncode == 0:
                checks.check(p.stdout == b"-1\n" + OLD + b"fill\nt.txt\n",
                             "no room for a new file: -1, the old contents kept", repr(p.stdout[:40]))

        # Killed part-way through a long write: the old contents stay. The
        # elements are missing, so each is a short line and the write is slow.
        for sig in (signal.SIGTERM, signal.SIGKILL):
            what = signal.Signals(sig).name
            s.write("t.txt", OLD)
            s.write("script.rill", 'fwrite a,"t.txt",100000000\n')
            p = subprocess.Popen([s.rill, "script.rill"], cwd=s.dir)
            deadline = time.monotonic() + 20
            started = False
            while time.monotonic() < deadline and not started:
                started = any(os.path.getsize(s.path(n)) > 0 for n in leftovers(s))
                time.sleep(0.005)
            checks.check(started, what + ": the write got under way")
            p.send_signal(sig)
            checks.check(p.wait(10) == -sig, what + ": the run ended by the signal")
            checks.check(s.read("t.txt") == OLD, what + ": the old contents survive")
            if sig != signal.SIGKILL:
                checks.check(leftovers(s) == [], what + ": the new file is removed", repr(leftovers(s)))
            for n in leftovers(s):
                os.unlink(s.path(n))

        # A symbolic link is followed: the file it leads to gets the new
        # contents and keeps its mode, the link stays a link. A dangling
        # link creates its target.
        os.mkdir(s.path("sub"))
        s.write("real.txt", OLD)
        os.chmod(s.path("real.txt"), 0o640)
        os.symlink("../real.txt", s.path("sub/link.txt"))
        os.symlink("sub/link.txt", s.path("link2.txt"))
        os.symlink("new.txt", s.path("dangling.txt"))
        status, out, _ = s.run('a["1"]="new"\nfwrite a,"link2.txt",1\nfwrite a,"dangling.txt",1\n')
        checks.check(s.read("real.txt") == b"new\r\n", "link: the real file written")
        checks.check(os.path.islink(s.path("link2.txt")) and os.path.islink(s.path("sub/link.txt")),
                     "link: the links stay links")
        checks.check(stat.S_IMODE(os.stat(s.path("real.txt")).st_mode) == 0o640, "the mode of the old file is kept",
                     oct(os.stat(s.path("real.txt")).st_mode))
        checks.check(os.path.islink(s.path("dangling.txt")) and s.read("new.txt") == b"new\r\n",
                     "a dangling link creates its target")
        # A new file gets the mode the umask leaves.
        status, out, _ = s.run('a["1"]="new"\nfwrite a,"fresh.txt",1\n', preexec_fn=lambda: os.umask(0o027))
        checks.check(stat.S_IMODE(os.stat(s.path("fresh.txt")).st_mode) == 0o640, "a new file: 0666 less the umask",
                     oct(os.stat(s.path("fresh.txt")).st_mode))

        # Written in place: a FIFO (its reader gets the lines), the file that
        # standard output is on, and /dev/stdout.
        os.mkfifo(s.path("fifo"))
        got = []
        reader = threading.Thread(target=lambda: got.append(open(s.path("fifo"), "rb").read()))
        reader.start()
        status, out, _ = s.run('a["1"]="piped"\nfwrite a,"fifo",1\nprint fwrite\n')
        reader.join(10)
        checks.check(out == b"0\n" and got == [b"piped\r\n"], "a FIFO is written in place", repr((out, got)))
        checks.check(stat.S_ISFIFO(os.lstat(s.path("fifo")).st_mode), "the FIFO stays a FIFO")
        for name in ("out.txt", "/dev/stdout"):
            with open(s.path("out.txt"), "wb") as f:
                before = os.fstat(f.fileno()).st_ino
                s.run('a["1"]="x"\nfwrite a,"%s",1\n' % name, stdout=f)
            checks.check(os.stat(s.path("out.txt")).st_ino == before and s.read("out.txt") == b"x\r\n",
                         "standard output's file written in place through " + name)
        checks.check(leftovers(s) == [], "no new file left anywhere", repr(leftovers(s)))
    finally:
        s.close()
    checks.finish()


if __name__ == "__main__":
    main()
