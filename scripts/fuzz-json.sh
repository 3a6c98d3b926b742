#!/usr/bin/env bash
# Fuzzes kit::json (parser, readers, writer) with clang's libFuzzer, by hand; not part of CI.
#   scripts/fuzz-json.sh [seconds] [lifted]       default 600
# "lifted" compares the parse that lifts a root list out of a text fed in pieces with the plain
# parse (fuzz_json_lifted; the input's first bytes choose the batch size, the nesting limit and the
# cuts). Findings (crash-*, leak-*, timeout-*) land in build/fuzz/findings, the growing corpus in
# build/fuzz/corpus (build/fuzz/corpus-lifted).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
mode=${2:-plain}
target=fuzz_json
corpus=build/fuzz/corpus
if [ "$mode" = lifted ]; then
    target=fuzz_json_lifted
    corpus=build/fuzz/corpus-lifted
fi
if ! command -v clang++ >/dev/null; then
    echo "fuzz-json: clang++ is not installed (apt-get install clang libclang-rt-14-dev); skipped"
    exit 0
fi
scripts/setup.sh --test
export CCACHE_BASEDIR="$PWD"
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOXA_TESTS=ON >/dev/null
cmake --build build/fuzz --target "$target"
mkdir -p "$corpus" build/fuzz/findings
# Seeds: the JSON files the tests use; for the lifted mode behind three bytes of settings (batches of
# one, the usual limit, no cut), and a small catalogue.
if [ "$mode" = lifted ]; then
    for f in $(find tests -name '*.json' -size -64k 2>/dev/null); do
        [ -e "$corpus/$(basename "$f")" ] || { printf '\000\000\000'; cat "$f"; } > "$corpus/$(basename "$f")"
    done
    printf '\001\000\003\005\021\077{"a":1,"products":[{"id":1,"name":"x,]"},[2],"\\"",3],"b":[]}' > "$corpus/catalogue-seed"
else
    find tests -name '*.json' -size -64k -exec cp -n {} "$corpus"/ \; 2>/dev/null || true
fi
exec build/fuzz/tests/fuzz/"$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -artifact_prefix=build/fuzz/findings/ "$corpus"
