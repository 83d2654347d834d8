#!/usr/bin/env python3
"""rill --lsp driven as an editor drives it: initialize, didOpen, didChange,
hover, completion, definition, references, rename, documentSymbol,
foldingRange, shutdown and exit, each answer checked; positions in UTF-16
and in UTF-8 with tabs, kanji and half-width katakana before them; a body
that is no JSON, an unknown method and a broken frame header.

usage: server_test.py RILL   (exits 77 when rill has no language server)
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tty"))
from client import Client, server_missing  # noqa: E402
from terminal import Checks  # noqa: E402

LIB = """@square x
  this=x*x
_@
"""

MAIN = """import lib.rill
total=0
for i=1 to 3
  square i
  total=total+square
next i
if total>10 then
  print "big"
endif
goto done:
print "skipped"
done:
\tｶﾅ=日本+total
print total
"""


def uri(path):
    return "file://" + path


def at(line, character):
    return {"line": line, "character": character}


def session(rill, folder, encodings):
    c = Client(rill, folder)
    init = c.request("initialize", {"processId": os.getpid(), "rootUri": uri(folder),
                                    "capabilities": {"general": {"positionEncodings": encodings}}})
    c.notify("initialized", {})
    return c, init


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    rill = os.path.abspath(sys.argv[1])
    if server_missing(rill):
        return 77
    t = Checks()
    folder = tempfile.mkdtemp(prefix="rill-lsp-")
    try:
        main_path = os.path.join(folder, "main.rill")
        lib_path = os.path.join(folder, "lib.rill")
        with open(lib_path, "w") as f:
            f.write(LIB)
        with open(main_path, "w", encoding="utf-8") as f:
            f.write(MAIN)
        main_uri, lib_uri = uri(main_path), uri(lib_path)

        c, init = session(rill, folder, ["utf-16"])
        caps = init["result"]["capabilities"]
        t.check(caps["positionEncoding"] == "utf-16", "UTF-16 positions without utf-8 offered", caps)
        for cap in ("hoverProvider", "definitionProvider", "referencesProvider", "renameProvider",
                    "documentSymbolProvider", "foldingRangeProvider", "completionProvider"):
            t.check(cap in caps, "capability " + cap)
        doc = {"uri": main_uri}
        c.notify("textDocument/didOpen", {"textDocument": {"uri": lib_uri, "languageId": "rill", "version": 1,
                                                           "text": LIB}})
        t.check(c.diagnostics_for(lib_uri) == [], "a clean script is published with no diagnostic")
        c.notify("textDocument/didOpen", {"textDocument": {"uri": main_uri, "languageId": "rill", "version": 1,
                                                           "text": MAIN + "prnt total\n"}})
        found = c.diagnostics_for(main_uri)
        mistake = [d for d in found or [] if d["range"]["start"]["line"] == 14]
        t.check(len(mistake) == 1 and mistake[0]["code"] == "R020" and mistake[0]["severity"] == 1
                and mistake[0]["range"] == {"start": at(14, 0), "end": at(14, 4)}
                and "prnt" in mistake[0]["message"] and mistake[0]["codeDescription"]["href"].endswith("#r020"),
                "a misspelt statement is an error with its code and range", found)
        t.check(len(found or []) == 1, "the Japanese line of a UTF-8 script checks clean", found)
        # a mistake in an imported file is published for that file
        c.notify("textDocument/didChange", {"textDocument": {"uri": lib_uri, "version": 2},
                                            "contentChanges": [{"text": LIB + "goto nowhere:\n"}]})
        found = c.diagnostics_for(lib_uri)
        t.check(found and found[0]["code"] == "R017", "a goto to no label in the imported file", found)
        c.notify("textDocument/didChange", {"textDocument": {"uri": lib_uri, "version": 3},
                                            "contentChanges": [{"text": LIB}]})
        t.check(c.diagnostics_for(lib_uri) == [], "mended, its diagnostics are cleared")
        c.notify("textDocument/didChange", {"textDocument": {"uri": main_uri, "version": 2},
                                            "contentChanges": [{"text": MAIN}]})
        c.diagnostics_for(main_uri)

        # hover: a keyword from the reference, a subroutine's head, a variable's first store
        h = c.request("textDocument/hover", {"textDocument": doc, "position": at(7, 3)})["result"]
        t.check(h is not None and "print" in h["contents"]["value"] and "```" in h["contents"]["value"],
                "hover on print shows its syntax", h)
        h = c.request("textDocument/hover", {"textDocument": doc, "position": at(3, 4)})["result"]
        t.check(h is not None and "@square x" in h["contents"]["value"], "hover on a call shows the head", h)
        h = c.request("textDocument/hover", {"textDocument": doc, "position": at(4, 3)})["result"]
        t.check(h is not None and "main.rill:2" in h["contents"]["value"], "hover on a variable: its first store", h)
        h = c.request("textDocument/hover", {"textDocument": doc, "position": at(1, 6)})["result"]
        t.check(h is None, "no hover on a number", h)

        # completion: labels after goto, keywords and subroutines at a statement's start
        c.notify("textDocument/didChange", {"textDocument": {"uri": main_uri, "version": 3},
                                            "contentChanges": [{"text": MAIN + "goto \n\n"}]})
        got = c.request("textDocument/completion", {"textDocument": doc, "position": at(14, 5)})["result"]
        labels = [i["label"] for i in got]
        t.check(labels == ["done:"], "after goto the labels", labels)
        got = c.request("textDocument/completion", {"textDocument": doc, "position": at(15, 0)})["result"]
        labels = [i["label"] for i in got]
        t.check("print" in labels and "square" in labels and "total" in labels, "keywords, subroutines, variables",
                labels)
        fread = [i for i in got if i["label"] == "fread"]
        t.check(fread and fread[0].get("detail", "").startswith("fread"), "a keyword's argument shape", fread)

        # definition: a label, a subroutine in the imported file, the imported file
        d = c.request("textDocument/definition", {"textDocument": doc, "position": at(9, 6)})["result"]
        t.check(d is not None and d["uri"] == main_uri and d["range"]["start"]["line"] == 11, "goto to its label", d)
        d = c.request("textDocument/definition", {"textDocument": doc, "position": at(3, 3)})["result"]
        t.check(d is not None and d["uri"] == lib_uri and d["range"]["start"] == at(0, 1), "call to its head", d)
        d = c.request("textDocument/definition", {"textDocument": doc, "position": at(0, 9)})["result"]
        t.check(d is not None and d["uri"] == lib_uri, "import to its file", d)

        # references across the file and the file it imports
        refs = c.request("textDocument/references", {"textDocument": doc, "position": at(3, 3),
                                                     "context": {"includeDeclaration": True}})["result"]
        places = sorted((r["uri"] == lib_uri, r["range"]["start"]["line"], r["range"]["start"]["character"])
                        for r in refs)
        t.check(places == [(False, 3, 2), (False, 4, 14), (True, 0, 1)], "references of square", places)
        # UTF-16 columns after a tab, half-width katakana and kanji
        refs = c.request("textDocument/references", {"textDocument": doc, "position": at(1, 1),
                                                     "context": {"includeDeclaration": True}})["result"]
        on12 = [r["range"] for r in refs if r["range"]["start"]["line"] == 12]
        t.check(on12 == [{"start": at(12, 7), "end": at(12, 12)}], "UTF-16 columns past tab, ｶﾅ and 日本", on12)

        # rename a subroutine: its head, its calls and its result's reads, in both files
        r = c.request("textDocument/rename", {"textDocument": doc, "position": at(3, 3), "newName": "sq"})
        changes = r["result"]["changes"] if "result" in r else {}
        t.check(sorted(changes) == sorted([main_uri, lib_uri]) and len(changes[main_uri]) == 2
                and len(changes[lib_uri]) == 1 and all(e["newText"] == "sq" for e in changes[main_uri]),
                "rename square to sq", r)
        r = c.request("textDocument/rename", {"textDocument": doc, "position": at(7, 3), "newName": "show"})
        t.check("error" in r, "a built-in's name is not renamed", r)
        r = c.request("textDocument/rename", {"textDocument": doc, "position": at(1, 1), "newName": "1x"})
        t.check("error" in r, "a new name that is no name is refused", r)

        # the outline and the folds
        s = c.request("textDocument/documentSymbol", {"textDocument": {"uri": lib_uri}})["result"]
        t.check([(x["name"], x["kind"], x["range"]["end"]["line"]) for x in s] == [("square", 12, 2)],
                "a subroutine in the outline", s)
        s = c.request("textDocument/documentSymbol", {"textDocument": doc})["result"]
        t.check([(x["name"], x["kind"]) for x in s] == [("done:", 20)], "a label in the outline", s)
        f = c.request("textDocument/foldingRange", {"textDocument": doc})["result"]
        t.check(sorted((x["startLine"], x["endLine"]) for x in f) == [(2, 5), (6, 8)], "for and if blocks fold", f)

        # a body that is no JSON, then an unknown method: the server goes on
        c.send_raw(b"Content-Length: 5\r\n\r\n{nope")
        m = c.wait_for(lambda m: "error" in m)
        t.check(m is not None and m["error"]["code"] == -32700 and m["id"] is None, "ParseError for a broken body", m)
        r = c.request("workspace/noSuchThing", {})
        t.check(r is not None and r["error"]["code"] == -32601, "MethodNotFound", r)

        r = c.request("shutdown", None)
        t.check(r is not None and r["result"] is None, "shutdown answers null", r)
        c.notify("exit", None)
        t.check(c.close() == 0, "exit after shutdown: status 0")

        # UTF-8 positions when the client offers them
        c, init = session(rill, folder, ["utf-8", "utf-16"])
        t.check(init["result"]["capabilities"]["positionEncoding"] == "utf-8", "utf-8 positions agreed")
        c.notify("textDocument/didOpen", {"textDocument": {"uri": main_uri, "languageId": "rill", "version": 1,
                                                           "text": MAIN}})
        refs = c.request("textDocument/references", {"textDocument": doc, "position": at(1, 1),
                                                     "context": {"includeDeclaration": False}})["result"]
        on12 = [r["range"]["start"]["character"] for r in refs if r["range"]["start"]["line"] == 12]
        t.check(on12 == [15], "UTF-8 columns count bytes", on12)
        t.check(c.close() == 0, "the end of the input ends the server")

        # a broken frame header ends the server with a line on standard error
        c, _ = session(rill, folder, [])
        c.send_raw(b"Content-Length: many\r\n\r\n{}")
        status = c.close()
        err = c.proc.stderr.read().decode()
        t.check(status == 1 and "rill: language server:" in err, "a broken header ends the server", (status, err))
    finally:
        shutil.rmtree(folder)
    t.finish()


if __name__ == "__main__":
    sys.exit(main())
