#!/usr/bin/env bash
# Fuzzes kit::json (parser, readers, writer) with clang's libFuzzer, by hand; not part of CI.
#   scripts/fuzz-json.sh [seconds]       default 600
# Findings (crash-*, leak-*, timeout-*) land in build/fuzz/findings, the growing corpus in
# build/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
if ! command -v clang++ >/dev/null; then
    echo "fuzz-json: clang++ is not installed (apt-get install clang libclang-rt-14-dev); skipped"
    exit 0
fi
scripts/setup.sh --test
export CCACHE_BASEDIR="$PWD"
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOXA_TESTS=ON >/dev/null
cmake --build build/fuzz --target fuzz_json
mkdir -p build/fuzz/corpus build/fuzz/findings
# Seeds: the JSON files the tests use.
find tests -name '*.json' -size -64k -exec cp -n {} build/fuzz/corpus/ \; 2>/dev/null || true
exec build/fuzz/tests/fuzz/fuzz_json -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -artifact_prefix=build/fuzz/findings/ build/fuzz/corpus
