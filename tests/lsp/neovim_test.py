#!/usr/bin/env python3
"""Neovim's built-in LSP client against rill --lsp: a script with a mistake
gets its diagnostic, a goto goes to its label, a subroutine is renamed.

usage: neovim_test.py RILL   (exits 77 when nvim is missing or rill has no
language server)
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tty"))
from terminal import Checks  # noqa: E402

SCRIPT = """hello
goto finish:
prnt 1
finish:
@hello
  print "hi"
_@
"""


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    rill = os.path.abspath(sys.argv[1])
    nvim = shutil.which("nvim")
    version = subprocess.run([rill, "--version"], stdout=subprocess.PIPE).stdout.decode()
    if nvim is None or "language server: built in" not in version:
        print("nvim or the language server missing: skipped")
        return 77
    t = Checks()
    folder = tempfile.mkdtemp(prefix="rill-nvim-")
    try:
        script = os.path.join(folder, "main.rill")
        with open(script, "w") as f:
            f.write(SCRIPT)
        result = os.path.join(folder, "result.txt")
        env = dict(os.environ, RILL=rill, RILL_RESULT=result, HOME=folder, XDG_CONFIG_HOME=folder,
                   XDG_DATA_HOME=folder, XDG_STATE_HOME=folder)
        lua = os.path.join(os.path.dirname(os.path.abspath(__file__)), "neovim_test.lua")
        p = subprocess.run([nvim, "--headless", "--clean", "-n", "-c", "luafile " + lua, script], cwd=folder,
                           env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=60)
        seen = {}
        if os.path.exists(result):
            for line in open(result, encoding="utf-8"):
                name, _, value = line.rstrip("\n").partition(": ")
                seen[name] = value
        t.check(seen.get("diagnostics") == "1" and seen.get("diagnostic line") == "2"
                and seen.get("diagnostic code") == "R020", "the misspelt statement's diagnostic", (seen, p.stderr))
        t.check(seen.get("definition line") == "4", "goto to its label", seen)
        t.check(seen.get("renamed") == "greet|goto finish:|prnt 1|finish:|@greet|  print \"hi\"|_@",
                "the subroutine renamed at its call and its head", seen)
    finally:
        shutil.rmtree(folder)
    t.finish()


if __name__ == "__main__":
    sys.exit(main())
