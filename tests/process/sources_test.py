"""Scripts from sources that are not plain files: a pipe (`rill /dev/stdin`)
and a FIFO load as files do, judged on their bytes as files are; a
directory, or a file whose read fails, is a file that cannot be read
(status 1, nothing runs).

usage: sources_test.py RILL
"""
import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Checks, Scratch  # noqa: E402


def main():
    checks = Checks()
    s = Scratch(sys.argv[1])
    try:
        p = subprocess.run([s.rill, "/dev/stdin", "x"], input=b'print "from a pipe: "+args["3"]\n',
                           stdout=subprocess.PIPE, cwd=s.dir)
        checks.check((p.returncode, p.stdout) == (0, b"from a pipe: x\n"), "rill /dev/stdin", repr(p.stdout))

        # A pipe is judged as a file is: UTF-8 Japanese is read as UTF-8.
        p = subprocess.run([s.rill, "/dev/stdin"], input='len "日本語"\nprint "日本語 "+len\n'.encode(),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=s.dir)
        checks.check((p.returncode, p.stdout, p.stderr) == (0, "日本語 6\n".encode(), b""),
                     "a UTF-8 script from a pipe", repr((p.stdout, p.stderr)))

        os.mkfifo(s.path("fifo.rill"))

        def feed():
            with open(s.path("fifo.rill"), "wb") as f:
                f.write(b"print 6*7\n")
        writer = threading.Thread(target=feed)
        writer.start()
        p = subprocess.run([s.rill, "fifo.rill"], stdout=subprocess.PIPE, cwd=s.dir, timeout=10)
        writer.join(10)
        checks.check((p.returncode, p.stdout) == (0, b"42\n"), "a FIFO script", repr(p.stdout))

        p = subprocess.run([s.rill, "."], stdout=subprocess.PIPE, cwd=s.dir)
        checks.check((p.returncode, p.stdout) == (1, b"file open error : .\nerror\n"),
                     "a directory as the script", repr((p.returncode, p.stdout)))
        # A file that opens but cannot be read: the first read of the
        # process's own memory (address 0 is never mapped) fails.
        p = subprocess.run([s.rill, "/proc/self/mem"], stdout=subprocess.PIPE, cwd=s.dir)
        checks.check((p.returncode, p.stdout) == (1, b"file open error : /proc/self/mem\nerror\n"),
                     "a read error as the script", repr((p.returncode, p.stdout)))
    finally:
        s.close()
    checks.finish()


if __name__ == "__main__":
    main()
