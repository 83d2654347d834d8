#!/usr/bin/env python3
"""rill --lsp given what a broken or hostile editor (or workspace) gives it:
frame headers of every odd kind, bodies that are no request, ids of every
JSON type, parameters missing or of the wrong types, positions far out of
range, URIs that are no file, texts with zero bytes and lone CRs, imports of
devices, FIFOs and of files that import each other, a workspace with a link
loop and a Shift-JIS file. Every bad request is answered with an error and
the server goes on; only a broken frame header ends it.

usage: hostile_test.py RILL   (exits 77 when rill has no language server)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tty"))
from client import Client, server_missing  # noqa: E402
from terminal import Checks  # noqa: E402


def frame(body):
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def message(obj):
    return frame(json.dumps(obj).encode())


SHUTDOWN = b'{"jsonrpc":"2.0","id":7,"method":"shutdown"}'


def answers(rill, folder, data):
    """Runs the server on data as its whole input: the ids and error codes
    of what it wrote, its exit status and its standard error."""
    p = subprocess.run([rill, "--lsp"], input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       cwd=folder, timeout=60)
    out, got = p.stdout, []
    while out:
        head, _, rest = out.partition(b"\r\n\r\n")
        length = int(head.split(b":")[1])
        m = json.loads(rest[:length])
        got.append((m.get("id"), m["error"]["code"] if "error" in m else None))
        out = rest[length:]
    return got, p.returncode, p.stderr.decode(errors="replace")


def headers(t, rill, folder):
    n = len(SHUTDOWN)
    ok = [(7, None)]
    cases = [
        # (what, input, answers, ends with a broken frame)
        ("leading zeros", b"Content-Length: 000%d\r\n\r\n" % n + SHUTDOWN, ok, False),
        ("the same length twice", b"Content-Length: %d\r\ncontent-length: %d\r\n\r\n" % (n, n) + SHUTDOWN, ok, False),
        ("blanks and a tab around the value", b"Content-Length:\t %d \r\n\r\n" % n + SHUTDOWN, ok, False),
        ("a Content-Type first, bare LFs", b"Content-Type: application/vscode-jsonrpc; charset=utf-8\n"
         b"Content-Length: %d\n\n" % n + SHUTDOWN, ok, False),
        ("an empty body, then a message", b"Content-Length: 0\r\n\r\n" + frame(SHUTDOWN),
         [(None, -32700), (7, None)], False),
        ("two lengths that differ", b"Content-Length: 3\r\nContent-Length: %d\r\n\r\n" % n + SHUTDOWN, [], True),
        ("a negative length", b"Content-Length: -5\r\n\r\n" + SHUTDOWN, [], True),
        ("a length past 2^64", b"Content-Length: 18446744073709551617\r\n\r\n" + SHUTDOWN, [], True),
        ("a length of 26 digits", b"Content-Length: 99999999999999999999999999\r\n\r\n", [], True),
        ("a sign", b"Content-Length: +%d\r\n\r\n" % n + SHUTDOWN, [], True),
        ("a zero byte in the value", b"Content-Length: 4\x00\r\n\r\n" + SHUTDOWN, [], True),
        ("lone CRs end no header line", b"Content-Length: %d\r\r" % n + SHUTDOWN, [], True),
        ("a header line of 200 KB", b"X-Long: " + b"a" * 200000 + b"\r\n\r\n", [], True),
        ("the input ends inside the body", b"Content-Length: 100\r\n\r\n{}", [], True),
    ]
    for what, data, want, broken in cases:
        got, status, err = answers(rill, folder, data)
        t.check(got == want and (status == 1) == broken and ("broken frame" in err) == broken
                and err.count("\n") == (1 if broken else 0), "header: " + what, (got, status, err))
    got, status, err = answers(rill, folder, b"Content-Length: 4\x00\x1b]0;x\x07\r\n\r\n")
    t.check("\x1b" not in err and "\\x1B" in err, "the broken header is shown without its control bytes", err)


def bad_requests(t, rill, folder):
    c = Client(rill, folder)
    init = c.request("initialize", {"rootUri": "file://" + folder, "capabilities": {}})
    t.check(init is not None and "result" in init, "initialize", init)
    uri = "file://" + folder + "/a.rill"
    c.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "text": "x=1\ngoto a:\na:\n", "version": 1}})
    c.diagnostics_for(uri)

    # bodies that are JSON but no request: each an InvalidRequest with a null id
    for body in [b"[]", b"1", b'"x"', b"null", b"true", b"{}",
                 b'[{"jsonrpc":"2.0","id":9,"method":"shutdown"}]',
                 b'{"jsonrpc":"2.0","id":' + b"[" * 100000 + b"]" * 100000 + b',"method":"shutdown"}',
                 b'{"jsonrpc":"2.0","id":{"a":1},"method":"textDocument/hover"}',
                 b'{"jsonrpc":"2.0","id":true,"method":"textDocument/hover"}']:
        c.send_raw(frame(body))
        m = c.wait_for(lambda m: "error" in m or "result" in m, 10)
        t.check(m is not None and m["id"] is None and m["error"]["code"] == -32600,
                "InvalidRequest for " + body[:40].decode(), m)
    # a body that is not UTF-8 where a string is: ParseError
    c.send_raw(frame(b'{"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{"textDocument":'
                     b'{"uri":"file:///\xff\xfe"}}}'))
    m = c.wait_for(lambda m: "error" in m or "result" in m, 10)
    t.check(m is not None and m["error"]["code"] == -32700, "ParseError for invalid UTF-8 in a string", m)

    # ids of the types a request may have come back as they were
    for rid in [0, -1, 2**53, 1.5, "", "id \u65e5", 2**70]:
        c.send({"jsonrpc": "2.0", "id": rid, "method": "textDocument/noSuch"})
        m = c.wait_for(lambda m: "error" in m or "result" in m, 10)
        t.check(m is not None and m["id"] == rid and m["error"]["code"] == -32601, "the id %r" % (rid,), m)

    # parameters missing or of the wrong types, positions out of range: an
    # error or an empty answer for each, never silence
    doc = {"uri": uri}
    positions = [{"line": -5, "character": -5}, {"line": 2**31, "character": 0}, {"line": 2**63, "character": 0},
                 {"line": 0, "character": 2**40}, {"line": 0, "character": -2**63}, {"line": 1e300, "character": 0},
                 {"line": 0, "character": -1e300}, {"line": 0.5, "character": 0}, {"line": "0", "character": 0},
                 {"line": None, "character": 0}, {}, 5]
    shapes = [None, 1, "x", [], {}, {"textDocument": 1}, {"textDocument": {"uri": 5}}, {"textDocument": doc}]
    shapes += [{"textDocument": doc, "position": p, "newName": "y", "context": {"includeDeclaration": True}}
               for p in positions]
    shapes += [{"textDocument": doc, "position": {"line": 0, "character": 0}, "newName": 5, "context": 5}]
    silent = []
    for method in ["textDocument/hover", "textDocument/completion", "textDocument/definition",
                   "textDocument/references", "textDocument/rename", "textDocument/documentSymbol",
                   "textDocument/foldingRange"]:
        for p in shapes:
            r = c.request(method, p, timeout=10)
            if r is None or ("error" not in r and "result" not in r):
                silent.append((method, p))
    t.check(silent == [], "every malformed request is answered", silent[:3])
    # the numbers a position may not hold are named as malformed
    r = c.request("textDocument/hover", {"textDocument": doc, "position": {"line": 1e300, "character": 0}})
    t.check(r is not None and r.get("error", {}).get("code") == -32602, "a line of 1e300 is malformed", r)

    # notifications with broken parameters, for documents never opened,
    # and changes whose ranges lie outside the text
    never = "file://" + folder + "/never.rill"
    for method, p in [
            ("textDocument/didOpen", None), ("textDocument/didOpen", {"textDocument": {"uri": uri, "text": 5}}),
            ("textDocument/didChange", {"textDocument": {"uri": never}, "contentChanges": [{"text": "x"}]}),
            ("textDocument/didClose", {"textDocument": {"uri": never}}),
            ("textDocument/didChange", {"textDocument": {"uri": uri}, "contentChanges": 5}),
            ("textDocument/didChange", {"textDocument": {"uri": uri, "version": 1e300},
                                        "contentChanges": [{"text": "x=1\ngoto a:\na:\n"}]}),
            ("textDocument/didChange", {"textDocument": {"uri": uri}, "contentChanges": [
                {"range": {"start": {"line": -1, "character": -1}, "end": {"line": 2**40, "character": 2**40}},
                 "text": "y=2\n"},
                {"range": {"start": {"line": 5, "character": 1e300}, "end": {"line": 0, "character": 0}},
                 "text": "z"}]})]:
        c.notify(method, p)
    r = c.request("textDocument/hover", {"textDocument": doc, "position": {"line": 0, "character": 0}})
    t.check(r is not None and "result" in r, "the server goes on after broken notifications", r)

    # URIs that are no file of this machine, or no file at all
    for u in ["untitled:Untitled-1", "file://", "file:///", "file://%", "file:///a%zz%", "file:///a%e6%97",
              "file://" + folder + "/a.rill%00x", "file:///dev/stdin", "file:///dev/zero", "file:///proc/self/fd/0"]:
        c.notify("textDocument/didOpen", {"textDocument": {"uri": u, "text": "x=1\n", "version": 1}})
        r = c.request("textDocument/hover", {"textDocument": {"uri": u}, "position": {"line": 0, "character": 0}},
                      timeout=10)
        t.check(r is not None and "result" in r, "a document at " + u, r)
    with open(os.path.join(folder, "disk.rill"), "w") as f:
        f.write("@s\n_@\n")
    r = c.request("textDocument/documentSymbol", {"textDocument": {"uri": "file://" + folder + "/disk.rill%00x"}})
    t.check(r is not None and r.get("result") == [], "a path with a zero byte names no file", r)

    # requests after shutdown are refused, notifications left alone
    r = c.request("shutdown", None)
    t.check(r is not None and r.get("result", 1) is None, "shutdown", r)
    c.notifications.clear()
    r = c.request("textDocument/hover", {"textDocument": doc, "position": {"line": 0, "character": 0}})
    t.check(r is not None and r["error"]["code"] == -32600, "a request after shutdown", r)
    c.notify("textDocument/didOpen", {"textDocument": {"uri": never, "text": "prnt 1\n", "version": 1}})
    r = c.request("shutdown", None)
    t.check(r is not None and not any(m["method"] == "textDocument/publishDiagnostics"
                                      and m["params"]["uri"] == never for m in c.notifications),
            "no document is opened after shutdown", c.notifications[-1:])
    c.notify("exit", None)
    t.check(c.close() == 0, "exit after it all: status 0")


def programs(t, rill, folder):
    """Texts and workspaces that could make the server read for ever."""
    os.mkdir(os.path.join(folder, "loop"))
    os.symlink(".", os.path.join(folder, "loop", "again"))
    os.symlink(os.path.join(folder, "loop"), os.path.join(folder, "loop", "back"))
    fifo = os.path.join(folder, "pipe.rill")
    os.mkfifo(fifo)
    with open(os.path.join(folder, "sjis.rill"), "wb") as f:
        f.write("日本=1\n".encode("cp932"))
    # each file imports the next twice: 2^24 readings for a run
    for k in range(1, 25):
        with open(os.path.join(folder, "d%d.rill" % k), "w") as f:
            f.write("import d%d.rill\nimport d%d.rill\n" % (k + 1, k + 1))
    with open(os.path.join(folder, "d25.rill"), "w") as f:
        f.write("x=1\n")

    c = Client(rill, folder)
    c.request("initialize", {"rootUri": "file://" + folder, "capabilities": {}})
    uri = "file://" + folder + "/main.rill"
    doc = {"uri": uri}

    def opened(text):
        c.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "text": text, "version": 1}})
        return c.diagnostics_for(uri, 30)

    for target, what in [("/dev/stdin", "the editor's own pipe"), ("pipe.rill", "a FIFO nobody writes"),
                         ("/dev/zero", "an endless device"), ("/dev/tty", "the terminal")]:
        found = opened("import " + target + "\nx=1\n")
        t.check(found is not None and len(found) == 1 and found[0]["range"]["start"]["line"] == 0
                and "file open error" in found[0]["message"], "an import of " + what + " is not read", found)
        r = c.request("textDocument/hover", {"textDocument": doc, "position": {"line": 1, "character": 0}}, 10)
        t.check(r is not None and "result" in r, "then a hover is answered: " + what, r)
    found = opened("import d1.rill\nx=1\n")
    r = c.request("textDocument/hover", {"textDocument": doc, "position": {"line": 1, "character": 0}}, 10)
    t.check(r is not None and "result" in r, "a hover is answered after files that import the next one twice", r)
    deep = [m["params"] for m in c.notifications if m["method"] == "textDocument/publishDiagnostics"
            and any("too many imports" in d["message"] for d in m["params"]["diagnostics"])]
    t.check(len(deep) == 1 and "/d" in deep[0]["uri"], "the import that is too many is the finding", deep)

    # a file importing itself, two importing each other
    with open(os.path.join(folder, "other.rill"), "w") as f:
        f.write("import main.rill\ny=x\n")
    found = opened("import main.rill\nimport other.rill\nx=1\n")
    t.check(found is not None and any("too deep" in d["message"] for d in found), "an import cycle", found)
    r = c.request("textDocument/references", {"textDocument": doc, "position": {"line": 2, "character": 0},
                                              "context": {"includeDeclaration": True}})
    t.check(r is not None and len(r["result"]) == 2, "references across the cycle", r)

    # a UTF-8 text that imports a Shift-JIS file: the name is one name
    found = opened("import sjis.rill\nprint 日本\n")
    t.check(found == [], "a Shift-JIS import checks clean", found)
    r = c.request("textDocument/definition", {"textDocument": doc, "position": {"line": 1, "character": 7}})
    t.check(r is not None and r["result"] is not None and r["result"]["uri"].endswith("/sjis.rill")
            and r["result"]["range"]["end"]["character"] == 2, "a name defined in a Shift-JIS file", r)

    # a first line that begins with a character of three bytes, as a
    # byte-order mark does: the name keeps its first character
    for text, what in [("ｶﾅ=1\nprint ｶﾅ\n", "half-width katakana"), ("\ufeffｶﾅ=1\nprint ｶﾅ\n", "a mark")]:
        opened(text)
        r = c.request("textDocument/references", {"textDocument": doc, "position": {"line": 1, "character": 6},
                                                  "context": {"includeDeclaration": True}})
        lines = sorted(x["range"]["start"]["line"] for x in (r or {}).get("result") or [])
        t.check(lines == [0, 1], "the first line begins with " + what, r)

    # zero bytes, lone CRs, no line end at the end
    found = opened("a\x00b=1\rgoto c:\rc:\rprint a")
    r = c.request("textDocument/definition", {"textDocument": doc, "position": {"line": 1, "character": 6}})
    t.check(r is not None and r["result"] is not None and r["result"]["range"]["start"]["line"] == 2,
            "lone CRs end lines", r)
    # a ranged change (the server asks for whole texts; a client may send
    # ranges all the same) counts lone CRs as line ends too
    opened("x=1\ry=2\rprint x")
    c.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2}, "contentChanges": [
        {"range": {"start": {"line": 2, "character": 6}, "end": {"line": 2, "character": 7}}, "text": "y"}]})
    c.diagnostics_for(uri)
    r = c.request("textDocument/references", {"textDocument": doc, "position": {"line": 1, "character": 0},
                                              "context": {"includeDeclaration": True}})
    t.check(r is not None and len(r.get("result") or []) == 2, "a ranged change after lone CRs", r)
    for text in ["goto ", "import ", "pri", "x=", "if x then goto "]:
        opened(text)
        r = c.request("textDocument/completion", {"textDocument": doc,
                                                  "position": {"line": 0, "character": len(text)}})
        t.check(r is not None and isinstance(r.get("result"), list), "completion at the end of " + repr(text), r)

    # renames to names with blanks, quotes and beyond ASCII
    opened("x=1\nprint x\n")
    for name, ok in [("a b", False), ('a"b', False), ("a\tb", False), ("", False), ("a\nb", False),
                     ("日本", True), ("ｶﾅ", True)]:
        r = c.request("textDocument/rename", {"textDocument": doc, "position": {"line": 0, "character": 0},
                                              "newName": name})
        t.check(r is not None and ("result" in r) == ok, "rename to %r" % name, r)

    # a line of 200 000 nested single-line ifs
    found = opened("if 1 then " * 200000 + "x=1\n")
    r = c.request("textDocument/references", {"textDocument": doc, "position": {"line": 0, "character": 2000000},
                                              "context": {"includeDeclaration": True}}, 60)
    here = [x for x in (r or {}).get("result") or [] if x["uri"] == uri]
    t.check(len(here) == 1 and here[0]["range"]["start"]["character"] == 2000000, "a line of 200 000 nested ifs", r)

    # a document of 100 000 lines
    big = "".join("x%d=%d\n" % (k, k) for k in range(100000)) + "prnt 1\n"
    found = opened(big)
    t.check(found is not None and len(found) == 1 and found[0]["range"]["start"]["line"] == 100000,
            "100 000 lines", found and found[:2])
    r = c.request("textDocument/references", {"textDocument": doc, "position": {"line": 99999, "character": 1},
                                              "context": {"includeDeclaration": True}})
    t.check(r is not None and len(r["result"]) == 1, "a reference in the last line of 100 000", r)
    r = c.request("shutdown", None)
    t.check(r is not None and "result" in r, "shutdown after it all", r)
    t.check(c.close() == 0, "the end of the input ends it")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    rill = os.path.abspath(sys.argv[1])
    if server_missing(rill):
        return 77
    t = Checks()
    folder = os.path.realpath(tempfile.mkdtemp(prefix="rill-lsp-hostile-"))
    try:
        headers(t, rill, folder)
        bad_requests(t, rill, folder)
        programs(t, rill, folder)
    finally:
        shutil.rmtree(folder)
    t.finish()


if __name__ == "__main__":
    sys.exit(main())
