#!/usr/bin/env bash
# A short fuzzing run for CI: builds the fuzz targets (make fuzz, clang with
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and runs each
# for FUZZ_SECONDS (default 60) seconds on the seed corpus made from the
# golden scripts, the examples and fuzz/seeds (editor sessions made from
# them for the language server's target), with a fixed seed. Exits
# non-zero on any finding (crash, sanitizer report, leak, timeout, memory
# limit); the inputs that found something are kept in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"

make fuzz

work="$(mktemp -d "${TMPDIR:-/tmp}/rill-smoke-XXXXXX")"
trap 'rm -rf "$work"' EXIT
fuzz/make_corpus.sh "$work/corpus"

status=0
targets=(fuzz_script fuzz_expression fuzz_text)
# the language server's target, where rill is built with it
[ -x build-fuzz/fuzz/fuzz_lsp ] && targets+=(fuzz_lsp)
for target in "${targets[@]}"; do
  mkdir -p "$work/artifacts/$target"
  dict=fuzz/rill.dict
  [ "$target" = fuzz_lsp ] && dict=fuzz/lsp.dict
  echo "== $target: ${seconds}s"
  if build-fuzz/fuzz/$target -seed=1 -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -dict="$dict" -print_final_stats=1 \
       -artifact_prefix="$work/artifacts/$target/" "$work/corpus/$target" \
       >"$work/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$work/$target.log" || true
  else
    status=1
    echo "FINDING in $target:"
    tail -n 80 "$work/$target.log"
    mkdir -p build-fuzz/findings/$target
    cp "$work/artifacts/$target/"* build-fuzz/findings/$target/ 2>/dev/null || true
  fi
done
exit $status
