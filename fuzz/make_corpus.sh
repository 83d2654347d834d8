#!/usr/bin/env bash
# Gathers the seed corpora of the fuzz targets from the golden scripts, the
# examples and the hand-written seeds of fuzz/seeds: every script as a whole for fuzz_script, and its lines (the
# expression after the first '=' or keyword) for fuzz_expression and
# fuzz_text. Files are named by their content hash, so running it again
# adds nothing twice.
#   fuzz/make_corpus.sh [OUTPUT_DIR]     (default: build-fuzz/corpus)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-fuzz/corpus}"
mkdir -p "$out/fuzz_script" "$out/fuzz_expression" "$out/fuzz_text"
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
PY
echo "corpus in $out: $(ls "$out/fuzz_script" | wc -l) scripts, $(ls "$out/fuzz_expression" | wc -l) expressions, $(ls "$out/fuzz_text" | wc -l) texts"
