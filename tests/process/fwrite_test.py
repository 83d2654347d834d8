"""fwrite never destroys the old file: under a file-size limit, on a disk
with no room for a new file, when killed part-way, and through symbolic
links the target holds either its old contents or the complete new ones,
keeps its mode, ACL and user attributes, and no new file is left behind (but
after SIGKILL, which no process can clean up after). A link is followed only
where the kernel follows it for the shell's >. Devices and FIFOs are written
in place; the file standard output or standard error is on is written
through that descriptor, after what was printed; standard input never is.
The new file reaches the disk before the rename, the directory after it.

usage: fwrite_test.py RILL
"""
import errno
import fcntl
import os
import pwd
import resource
import re
import shutil
import signal
import stat
import struct
import tempfile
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


def check_protected_links(checks, s):
    """With fs.protected_symlinks=1, a link in a sticky world-writable
    directory that another user owns is not followed: > is refused, and so
    is fwrite (-1, the victim's file untouched, no file made through a
    dangling link). A link of one's own there is followed. With
    fs.protected_regular=1, another user's file there is refused to > and
    to fwrite alike. Only as root, where the settings can be changed (they
    are set back afterwards)."""
    settings = ["/proc/sys/fs/protected_symlinks", "/proc/sys/fs/protected_regular"]
    # Runs of this test at the same time on one machine take turns, so that
    # each sets back the values it found.
    with open(os.path.join(tempfile.gettempdir(), "rill-protected-symlinks.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        before = {}
        try:
            for setting in settings:
                with open(setting) as f:
                    value = f.read().strip()
                with open(setting, "w") as f:
                    f.write("1")
                before[setting] = value
        except OSError:
            print("skipped: fs.protected_symlinks and fs.protected_regular cannot be set here")
        try:
            if len(before) == len(settings):
                check_links_in_sticky_folder(checks, s)
        finally:
            for setting, value in before.items():
                with open(setting, "w") as f:
                    f.write(value)


def check_links_in_sticky_folder(checks, s):
    """The planted links, the shell's > beside them, and fwrite."""
    nobody = pwd.getpwnam("nobody")
    os.mkdir(s.path("private"), 0o700)
    os.mkdir(s.path("public"))
    os.chmod(s.path("public"), 0o1777)
    s.write("private/victim.txt", OLD)
    s.write("private/mine.txt", OLD)
    for link, target in (("trap", "victim.txt"), ("dangle", "planted.txt"), ("mine", "mine.txt")):
        os.symlink("../private/" + target, s.path("public/" + link))
        if link != "mine":
            os.lchown(s.path("public/" + link), nobody.pw_uid, nobody.pw_gid)
    shell = subprocess.run(["sh", "-c", "echo x >public/trap"], cwd=s.dir, stderr=subprocess.DEVNULL)
    checks.check(shell.returncode != 0 and s.read("private/victim.txt") == OLD,
                 "protected link: the shell's > is refused")
    status, out, _ = s.run('a["1"]="new"\nfwrite a,"public/trap",1\nprint fwrite\n'
                           'fwrite a,"public/dangle",1\nprint fwrite\nfwrite a,"public/mine",1\nprint fwrite\n')
    checks.check(out == b"-1\n-1\n0\n", "protected link: fwrite refused where > is", repr(out))
    checks.check(s.read("private/victim.txt") == OLD, "protected link: the victim's file untouched")
    checks.check(not os.path.exists(s.path("private/planted.txt")), "protected link: nothing made through it")
    checks.check(s.read("private/mine.txt") == b"new\r\n", "a link of one's own is followed")
    checks.check(sorted(os.listdir(s.path("private"))) == ["mine.txt", "victim.txt"],
                 "protected link: no new file in the private folder", repr(os.listdir(s.path("private"))))
    # Another user's file in the sticky folder.
    s.write("public/theirs.txt", OLD)
    os.chown(s.path("public/theirs.txt"), nobody.pw_uid, nobody.pw_gid)
    shell = subprocess.run(["sh", "-c", "echo x >public/theirs.txt"], cwd=s.dir, stderr=subprocess.DEVNULL)
    status, out, _ = s.run('a["1"]="new"\nfwrite a,"public/theirs.txt",1\nprint fwrite\n')
    checks.check(shell.returncode != 0 and out == b"-1\n" and s.read("public/theirs.txt") == OLD,
                 "protected file: fwrite refused where > is", repr(out))


def check_standard_files(checks, s):
    """The file standard output or standard error is on is written through
    that descriptor: its lines follow what was printed, whether it is named
    through /dev/stdout or by its own name. Standard input's file is
    replaced, never written: the input goes on with the old lines; its pipe
    is refused."""
    script = ('print "before"\na["1"]="x"\nfwrite a,"{name}",1\nprint fwrite\nprint "after"\n')
    for name in ("out.txt", "/dev/stdout"):
        with open(s.path("out.txt"), "wb") as f:
            before = os.fstat(f.fileno()).st_ino
            s.run(script.format(name=name), stdout=f)
        checks.check(os.stat(s.path("out.txt")).st_ino == before and
                     s.read("out.txt") == b"before\nx\r\n0\nafter\n",
                     "standard output's file written after what was printed, through " + name,
                     repr(s.read("out.txt")))
    with open(s.path("err.txt"), "wb") as f:
        s.write("script.rill", 'a["1"]="x"\nfwrite a,"/dev/stderr",1\nprint fwrite\n')
        p = subprocess.run([s.rill, "script.rill"], cwd=s.dir, stdout=subprocess.PIPE, stderr=f)
    checks.check(p.stdout == b"0\n" and s.read("err.txt") == b"x\r\n", "standard error's file written through it",
                 repr((p.stdout, s.read("err.txt"))))
    s.write("in.txt", b"one\ntwo\n")
    with open(s.path("in.txt"), "rb") as f:
        s.write("script.rill", 'input l\na["1"]="x"\nfwrite a,"in.txt",1\nprint fwrite\ninput m\nprint l+m\n')
        p = subprocess.run([s.rill, "script.rill"], cwd=s.dir, stdin=f, stdout=subprocess.PIPE, timeout=10)
    checks.check(p.stdout == b"0\nonetwo\n" and s.read("in.txt") == b"x\r\n",
                 "standard input's file replaced, the input read on from the old one", repr((p.stdout, s.read("in.txt"))))
    status, out, _ = s.run('a["1"]="x"\nfwrite a,"/dev/stdin",1\nprint fwrite\ninput l\nprint l\n',
                           stdin=b"kept\n", timeout=10)
    checks.check(out == b"-1\nkept\n", "standard input's pipe is never written", repr(out))
    # Closed, standard output and standard error are no file to write: the
    # names that reopen them fail (as > does), they never write nowhere
    # and report success.
    for fd, name in ((1, "/dev/stdout"), (2, "/dev/stderr"), (1, "/dev/fd/1")):
        s.write("script.rill", 'a["1"]="x"\nfwrite a,"%s",1\nb["1"]=fwrite\nfwrite b,"result.txt",1\n' % name)
        p = subprocess.run([s.rill, "script.rill"], cwd=s.dir, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, preexec_fn=lambda fd=fd: os.close(fd), timeout=10)
        checks.check(s.read("result.txt") == b"-1\r\n", name + " closed: -1", repr(s.read("result.txt")))


def attribute(path, name):
    try:
        return os.getxattr(path, name)
    except OSError:
        return None


def check_attributes(checks, s):
    """The replaced file keeps its ACL and user attributes, never a file
    capability."""
    s.write("attr.txt", OLD)
    path = s.path("attr.txt")
    try:
        os.setxattr(path, "user.note", b"kept")
    except OSError as e:
        print("skipped: no user attributes here (%s)" % e)
        return
    # An access ACL in the kernel's form: user::rw-, user:nobody:r--,
    # group::---, mask::r--, other::---.
    nobody = pwd.getpwnam("nobody").pw_uid
    acl = struct.pack("<I", 2) + b"".join(struct.pack("<HHI", tag, perm, ident) for tag, perm, ident in (
        (0x01, 6, 0xFFFFFFFF), (0x02, 4, nobody), (0x04, 0, 0xFFFFFFFF), (0x10, 4, 0xFFFFFFFF),
        (0x20, 0, 0xFFFFFFFF)))
    try:
        os.setxattr(path, "system.posix_acl_access", acl)
    except OSError as e:
        acl = None
        print("skipped: no ACLs here (%s)" % e)
    capability = struct.pack("<IIIII", 0x02000001, 1 << 10, 0, 0, 0)  # cap_net_bind_service
    try:
        os.setxattr(path, "security.capability", capability)
    except OSError:
        capability = None
    before = os.stat(path)
    s.run('a["1"]="new"\nfwrite a,"attr.txt",1\n')
    after = os.stat(path)
    checks.check(after.st_ino != before.st_ino and s.read("attr.txt") == b"new\r\n", "attributes: the file replaced")
    checks.check(attribute(path, "user.note") == b"kept", "attributes: a user attribute kept")
    if acl is not None:
        checks.check(attribute(path, "system.posix_acl_access") == acl and after.st_mode == before.st_mode,
                     "attributes: the ACL kept", oct(after.st_mode))
    if capability is not None:
        checks.check("security.capability" not in os.listxattr(path), "attributes: a file capability is not copied")


def check_flushes(checks, s):
    """The new file is flushed to the disk before it is renamed over the
    target, and the directory after the rename."""
    strace = shutil.which("strace")
    if strace is None:
        print("skipped: no strace")
        return
    s.write("t.txt", OLD)
    s.write("script.rill", 'a["1"]="new"\nfwrite a,"t.txt",1\n')
    p = subprocess.run([strace, "-qq", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2,openat,close", s.rill,
                        "script.rill"], cwd=s.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
    if p.returncode != 0:
        print("skipped: strace cannot trace here")
        return
    calls = p.stderr.decode(errors="replace").splitlines()
    # The descriptor of the new file and of its directory, then the order.
    temporary = directory = None
    order = []
    for line in calls:
        m = re.match(r'openat\((\d+|AT_FDCWD), "(\.rill-\w+)".*= (\d+)$', line)
        if m:
            temporary = m.group(3)
            directory = m.group(1)
        m = re.match(r"(fsync|fdatasync)\((\d+)\)", line)
        if m:
            order.append("sync new" if m.group(2) == temporary else "sync dir" if m.group(2) == directory else "sync")
        if line.startswith("rename"):
            order.append("rename")
    checks.check(order == ["sync new", "rename", "sync dir"], "fsync of the new file, rename, fsync of the directory",
                 repr(order))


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

        # A symbolic link is followed where the kernel follows it: the file
        # it leads to gets the new contents and keeps its mode, the links
        # stay links. A dangling link creates its target, as > does.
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
        check_protected_links(checks, s)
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
        check_standard_files(checks, s)
        check_attributes(checks, s)
        check_flushes(checks, s)
        checks.check(leftovers(s) == [], "no new file left anywhere", repr(leftovers(s)))
    finally:
        s.close()
    checks.finish()


if __name__ == "__main__":
    main()
