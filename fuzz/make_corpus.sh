#!/usr/bin/env bash
# Gathers the seed corpora of the fuzz targets from the golden scripts, the
# examples and the hand-written seeds of fuzz/seeds: every script as a whole for fuzz_script, and its lines (the
# expression after the first '=' or keyword) for fuzz_expression and
# fuzz_text; editor sessions for fuzz_lsp (initialize, a script opened,
# changed and asked about at places in and out of range). Files are named by their content hash, so running it again
# adds nothing twice.
#   fuzz/make_corpus.sh [OUTPUT_DIR]     (default: build-fuzz/corpus)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-fuzz/corpus}"
mkdir -p "$out/fuzz_script" "$out/fuzz_expression" "$out/fuzz_text" "$out/fuzz_lsp"
python3 - "$root" "$out" <<'PY'
import hashlib, os, sys
root, out = sys.argv[1], sys.argv[2]

def put(target, data):
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(out, target, name), "wb") as f:
        f.write(data)

scripts = []
for base in ("tests/scripts", "examples", "fuzz/seeds"):
    for folder, _, files in os.walk(os.path.join(root, base)):
        for f in sorted(files):
            if f.endswith(".rill"):
                scripts.append(os.path.join(folder, f))

for path in scripts:
    data = open(path, "rb").read()
    if len(data) > 64 * 1024:
        continue
    put("fuzz_script", data)
    for line in data.split(b"\n"):
        line = line.strip()
        if not line or line.startswith(b"'"):
            continue
        # The expression of an assignment, or the arguments after a keyword.
        expr = line.split(b"=", 1)[1] if b"=" in line.split(b" ", 1)[0] else line.split(b" ", 1)[-1]
        put("fuzz_expression", b"\x01" + expr)
        put("fuzz_expression", b"\x00" + line)
        for op in range(15):
            put("fuzz_text", bytes([op]) + line + b"\x00" + expr[:4])

# Sessions of an editor with the language server, in the fuzz target's
# workspace: each opens one script (a golden test, an example), changes it,
# and asks every request kind at places in and out of range.
import json, random
rng = random.Random(1)
WS = "file:///tmp/rill-lsp-fuzz"

def frame(obj):
    body = json.dumps(obj, ensure_ascii=False).encode("utf-8", "surrogateescape")
    return b"Content-Length: %d\r\n\r\n" % len(body) + body

def session(text, utf8=False, extra=()):
    uri = WS + "/main.rill"
    msgs = [{"jsonrpc": "2.0", "id": 1, "method": "initialize",
             "params": {"rootUri": WS, "capabilities": {"general": {"positionEncodings": ["utf-8"] if utf8 else ["utf-16"]}}}},
            {"jsonrpc": "2.0", "method": "initialized", "params": {}},
            {"jsonrpc": "2.0", "method": "textDocument/didOpen",
             "params": {"textDocument": {"uri": uri, "languageId": "rill", "version": 1, "text": text}}}]
    lines = text.split("\n")
    n = 2
    for method in ("textDocument/hover", "textDocument/completion", "textDocument/definition",
                   "textDocument/references", "textDocument/rename"):
        for _ in range(2):
            line = rng.randrange(len(lines) + 2) - 1
            ch = rng.choice([0, 1, 3, len(lines[line]) if 0 <= line < len(lines) else 5, 1000, -1])
            params = {"textDocument": {"uri": uri}, "position": {"line": line, "character": ch}}
            if method.endswith("references"):
                params["context"] = {"includeDeclaration": rng.random() < 0.5}
            if method.endswith("rename"):
                params["newName"] = rng.choice(["renamed", "a b", "\u65e5"])
            msgs.append({"jsonrpc": "2.0", "id": n, "method": method, "params": params})
            n += 1
    changed = text.replace("\n", "\nx=1\n", 1)
    msgs.append({"jsonrpc": "2.0", "method": "textDocument/didChange",
                 "params": {"textDocument": {"uri": uri, "version": 2}, "contentChanges": [{"text": changed}]}})
    msgs.append({"jsonrpc": "2.0", "method": "textDocument/didChange",
                 "params": {"textDocument": {"uri": uri, "version": 3}, "contentChanges": [
                     {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 1, "character": 0}}, "text": ""}]}})
    for method in ("textDocument/documentSymbol", "textDocument/foldingRange"):
        msgs.append({"jsonrpc": "2.0", "id": n, "method": method, "params": {"textDocument": {"uri": uri}}})
        n += 1
    msgs.extend(extra)
    msgs += [{"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": {"uri": uri}}},
             {"jsonrpc": "2.0", "id": n, "method": "shutdown"}, {"jsonrpc": "2.0", "method": "exit"}]
    return b"".join(frame(m) for m in msgs)

lsp_scripts = [p for p in scripts if os.path.getsize(p) <= 4096]
rng.shuffle(lsp_scripts)
for k, path in enumerate(lsp_scripts[:300]):
    text = open(path, "rb").read().decode("utf-8", "surrogateescape")
    put("fuzz_lsp", session(text, utf8=k % 3 == 0))
# Sessions about the workspace's own files, and a few broken ones.
for name in ("lib.rill", "cycle.rill", "sub/other.rill", "sjis.rill"):
    uri = WS + "/" + name
    put("fuzz_lsp", session("import " + name + "\nsquare 2\ngoto done:\ndone:\n", extra=[
        {"jsonrpc": "2.0", "id": 90, "method": "textDocument/definition",
         "params": {"textDocument": {"uri": WS + "/main.rill"}, "position": {"line": 0, "character": 8}}},
        {"jsonrpc": "2.0", "id": 91, "method": "textDocument/references",
         "params": {"textDocument": {"uri": uri}, "position": {"line": 0, "character": 1}}},
        {"jsonrpc": "2.0", "id": 92, "method": "textDocument/completion",
         "params": {"textDocument": {"uri": WS + "/main.rill"}, "position": {"line": 0, "character": 7}}}]))
put("fuzz_lsp", b"Content-Length: 5\r\n\r\n{oops" + frame({"jsonrpc": "2.0", "id": 1, "method": "nothing"}))
put("fuzz_lsp", frame([1, 2]) + frame({"jsonrpc": "2.0", "id": [1], "method": "shutdown"}))
PY
echo "corpus in $out: $(ls "$out/fuzz_script" | wc -l) scripts, $(ls "$out/fuzz_expression" | wc -l) expressions, $(ls "$out/fuzz_text" | wc -l) texts, $(ls "$out/fuzz_lsp" | wc -l) sessions"
