#!/usr/bin/env bash
# Profiles the yardstick workloads with callgrind and prints, for each, the
# functions with the largest self cost (instructions executed in the
# function itself, inlined code counted in the function it was inlined
# into), as a percentage of the whole run.
#
#   bench/profile.sh RILL_BINARY [WORKLOAD_DIR] [TOP]
#
# RILL_BINARY is best a Release build with symbols:
#   cmake -S . -B build-prof -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DRILL_TESTS=OFF
#   cmake --build build-prof -j4
# WORKLOAD_DIR defaults to the small tier of the yardstick
# (/work/shared/bench/workloads); the large tier gives the same shares but
# takes callgrind minutes per workload. The raw profiles are left in
# $PROFILE_DIR (default: a new temporary directory) for callgrind_annotate
# or kcachegrind. PROFILE_WORKLOADS chooses the workloads.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 RILL_BINARY [WORKLOAD_DIR] [TOP]" >&2; exit 2; }
RILL=$(realpath "$1")
DIR=${2:-/work/shared/bench/workloads}
TOP=${3:-12}
OUT=${PROFILE_DIR:-$(mktemp -d)}
mkdir -p "$OUT"
command -v valgrind >/dev/null || { echo "profile.sh: valgrind is not installed" >&2; exit 2; }

for w in ${PROFILE_WORKLOADS:-startup loop fib sieve strings branchy}; do
    script="$DIR/$w.rill"
    [ -f "$script" ] || { echo "profile.sh: no $script" >&2; continue; }
    valgrind --tool=callgrind --callgrind-out-file="$OUT/$w.callgrind" "$RILL" "$script" \
        >"$OUT/$w.stdout" 2>"$OUT/$w.log"
    total=$(sed -n 's/.*Collected : //p' "$OUT/$w.log")
    echo "== $w: $total instructions, result $(tail -n 1 "$OUT/$w.stdout")"
    # callgrind_annotate lists a function once per source file its code came
    # from (inlined library code shows up as extra rows); sum them by name.
    callgrind_annotate --threshold=100 "$OUT/$w.callgrind" 2>/dev/null |
        awk -v total="$total" -v top="$TOP" '
            /file:function/ { body = 1; getline; next }
            body && NF == 0 { exit }
            body {
                n = $1; gsub(",", "", n)
                line = $0
                sub(/^ *[0-9,]+ \( *[0-9.]+%\) +/, "", line)
                sub(/ \[[^]]*\]$/, "", line)          # the object file
                sub(/^[^:]*:/, "", line)               # the source file
                gsub(/rill::/, "", line)
                gsub(/\(anonymous namespace\)::/, "", line)
                sub(/\(.*$/, "", line)                 # the parameter list
                sub(/'"'"'[0-9]+$/, "", line)          # recursion levels
                cost[line] += n
            }
            END {
                for (f in cost) printf "%6.2f%%  %s\n", 100 * cost[f] / total, f
            }' | sort -rn | head -n "$TOP"
done
echo "(profiles in $OUT)"
