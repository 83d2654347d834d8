#!/usr/bin/env python3
"""The Debian package holds what it should, and its rill runs.

usage: check_package.py BUILD_DIR SOURCE_DIR

Builds the .deb of BUILD_DIR with cpack into a temporary directory, unpacks
it with dpkg-deb -x, checks that the program, the man page, the editor
files, the manual and the examples are where they belong, and runs the
unpacked usr/bin/rill --version, which must name the package's version.
Exits with 77 (skipped) where cpack or dpkg-deb is missing.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

EXPECTED = [
    "usr/bin/rill",
    "usr/share/man/man1/rill.1",
    "usr/share/rill/vim/syntax/rill.vim",
    "usr/share/rill/vim/ftdetect/rill.vim",
    "usr/share/rill/textmate/rill.tmLanguage.json",
    "usr/share/doc/rill/README.md",
    "usr/share/doc/rill/docs/tutorial.md",
    "usr/share/doc/rill/docs/reference.md",
    "usr/share/doc/rill/docs/checks.md",
    "usr/share/doc/rill/docs/porting.md",
    "usr/share/doc/rill/examples/hello.rill",
]


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    build, source = sys.argv[1], sys.argv[2]
    for tool in ("cpack", "dpkg-deb"):
        if shutil.which(tool) is None:
            print("%s is not installed: skipped" % tool)
            return 77
    problems = []
    with tempfile.TemporaryDirectory(prefix="rill-package-") as tmp:
        proc = subprocess.run(["cpack", "-G", "DEB", "--config",
                               os.path.join(build, "CPackConfig.cmake"), "-B", tmp],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        debs = glob.glob(os.path.join(tmp, "rill_*.deb"))
        if proc.returncode != 0 or len(debs) != 1:
            print(proc.stdout.decode("utf-8", "replace"))
            print("0 passed, 1 failed")
            return 1
        deb = debs[0]
        version = subprocess.run(["dpkg-deb", "-f", deb, "Version"], stdout=subprocess.PIPE,
                                 timeout=60).stdout.decode().strip()
        name = os.path.basename(deb)
        if not name.startswith("rill_%s_" % version):
            problems.append("file name %s does not carry version %s" % (name, version))
        root = os.path.join(tmp, "root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True, timeout=60)
        for path in EXPECTED:
            if not os.path.isfile(os.path.join(root, path)):
                problems.append("missing " + path)
        for example in glob.glob(os.path.join(source, "examples", "*.rill")):
            if not os.path.isfile(os.path.join(root, "usr/share/doc/rill/examples",
                                               os.path.basename(example))):
                problems.append("missing example " + os.path.basename(example))
        rill = os.path.join(root, "usr/bin/rill")
        if os.path.isfile(rill):
            run = subprocess.run([rill, "--version"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)
            out = run.stdout.decode("utf-8", "replace")
            if run.returncode != 0 or not out.startswith("rill %s " % version):
                problems.append("unpacked rill --version gave status %d: %s%s"
                                % (run.returncode, out, run.stderr.decode("utf-8", "replace")))
    if problems:
        print("\n".join(problems))
        print("0 passed, 1 failed")
        return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
