#!/usr/bin/env python3
"""The VS Code extension of editors/vscode: its manifest names the rill
language, its grammar and its client; its language configuration gives
comments, pairs and folding markers that fold what the server folds; and
the grammar it packages (from a built .vsix when `make vsix` made one,
else the TextMate grammar that `make vsix` copies in) highlights exactly
the keywords the server completes, which are the language's keywords.

usage: vscode_test.py RILL   (exits 77 when rill has no language server)
"""
import glob
import json
import os
import re
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tty"))
from client import Client, server_missing  # noqa: E402
from terminal import Checks  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
VSCODE = os.path.join(ROOT, "editors", "vscode")


def grammar_words(grammar):
    words = set()
    for rule in ("statements", "commands", "functions"):
        m = re.search(r"\(\?:([^)]*)\)", grammar["repository"][rule]["match"])
        words.update(m.group(1).split("|"))
    return words


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    rill = os.path.abspath(sys.argv[1])
    if server_missing(rill):
        return 77
    t = Checks()
    manifest = json.load(open(os.path.join(VSCODE, "package.json")))
    languages = manifest["contributes"]["languages"]
    t.check(languages[0]["id"] == "rill" and ".rill" in languages[0]["extensions"], "the rill language", languages)
    grammars = manifest["contributes"]["grammars"]
    t.check(grammars[0]["scopeName"] == "source.rill" and grammars[0]["path"] == "./syntaxes/rill.tmLanguage.json",
            "the grammar", grammars)
    t.check(os.path.exists(os.path.join(VSCODE, manifest["main"])), "the client script exists")
    t.check("vscode-languageclient" in manifest["dependencies"], "the client library")
    client_js = open(os.path.join(VSCODE, manifest["main"])).read()
    t.check('"--lsp"' in client_js, "the client starts rill --lsp")

    config = json.load(open(os.path.join(VSCODE, manifest["contributes"]["languages"][0]["configuration"])))
    t.check(config["comments"]["lineComment"] == "'", "comments start with a single quote")
    t.check(any(p["open"] == '"' for p in config["autoClosingPairs"]), "quotes close themselves")
    start = re.compile(config["folding"]["markers"]["start"])
    end = re.compile(config["folding"]["markers"]["end"])
    for line, opens in (("if x>1 then", True), ("  for i=1 to 3", True), ("@sub a,b", True),
                        ("if x then print 1", False), ("print \"for\"", False)):
        t.check(bool(start.match(line)) == opens, "folding start marker on %r" % line)
    for line in ("endif", "  next i", "_@"):
        t.check(bool(end.match(line)), "folding end marker on %r" % line)

    # the grammar the extension packages
    built = sorted(glob.glob(os.path.join(VSCODE, "*.vsix")))
    if built:
        with zipfile.ZipFile(built[-1]) as z:
            grammar = json.loads(z.read("extension/syntaxes/rill.tmLanguage.json"))
        where = os.path.basename(built[-1])
    else:
        grammar = json.load(open(os.path.join(ROOT, "editors", "textmate", "rill.tmLanguage.json")))
        where = "editors/textmate"
    makefile = open(os.path.join(ROOT, "Makefile")).read()
    t.check("cp editors/textmate/rill.tmLanguage.json editors/vscode/syntaxes/" in makefile,
            "make vsix packages the TextMate grammar")
    folder = tempfile.mkdtemp(prefix="rill-vscode-")
    c = Client(rill, folder)
    c.request("initialize", {"rootUri": "file://" + folder, "capabilities": {}})
    uri = "file://" + folder + "/x.rill"
    c.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "rill", "version": 1,
                                                       "text": "\n"}})
    items = c.request("textDocument/completion", {"textDocument": {"uri": uri},
                                                  "position": {"line": 0, "character": 0}})["result"]
    keywords = {i["label"] for i in items if i["kind"] == 14}
    c.close()
    os.rmdir(folder)
    t.check(grammar_words(grammar) == keywords, "the packaged grammar's keywords are the language's (%s)" % where,
            sorted(grammar_words(grammar) ^ keywords))
    t.finish()


if __name__ == "__main__":
    sys.exit(main())
