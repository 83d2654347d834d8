"""Helpers of the process tests: run rill on a script in a scratch folder
with chosen descriptors, limits and signal settings, and check results."""
import os
import shutil
import subprocess
import sys
import tempfile

# The pass/fail counter is the terminal tests' own.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tty"))
from terminal import Checks  # noqa: E402,F401


class Scratch:
    """A temporary folder holding scripts; removed by close()."""

    def __init__(self, rill):
        self.rill = os.path.abspath(rill)
        self.dir = tempfile.mkdtemp(prefix="rill-process-")

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run(self, script_text, stdin=b"", stdout=subprocess.PIPE, preexec_fn=None,
            timeout=30, args=()):
        """Runs the script text; returns (status, stdout bytes or None, stderr bytes)."""
        self.write("script.rill", script_text)
        p = subprocess.run([self.rill, "script.rill"] + list(args), input=stdin,
                           stdout=stdout, stderr=subprocess.PIPE, cwd=self.dir,
                           preexec_fn=preexec_fn, timeout=timeout)
        return p.returncode, p.stdout, p.stderr

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)
