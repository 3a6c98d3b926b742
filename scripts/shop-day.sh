#!/usr/bin/env bash
# Runs the simulated shop day of the till (tests/pos/tst_shop_day.cpp) by hand for a long time:
# random seeds, one after another, until the time is up or a day breaks an invariant. Not part of
# CI, which runs the fixed seeds and 300 random ones.
#     scripts/shop-day.sh [MINUTES] [JOBS]
# MINUTES defaults to 60; JOBS (parallel build jobs) to the number of cores. A failure prints its
# seed and its steps; MOXA_SHOP_DAY_SEED=<seed> build/test/tests/pos/tst_shop_day runs that day
# again. The log stays in build/test/shop-day.log.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-60}"
jobs="${2:-$(nproc)}"
if ! [[ "$minutes" =~ ^[1-9][0-9]*$ && "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/shop-day.sh [MINUTES] [JOBS]" >&2
    exit 2
fi

export CCACHE_BASEDIR="$PWD"
if [[ ! -f build/test/CMakeCache.txt ]]; then
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOXA_SANITIZE=ON -DMOXA_TESTS=ON
fi
cmake --build build/test --target tst_shop_day -j "$jobs"

log=build/test/shop-day.log
start=$SECONDS
status=0
# The sanitizers' settings of CTest; the day itself needs no keyring (its stores are in memory).
QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1 \
    MOXA_SHOP_DAY_SEEDS=100000000 \
    MOXA_SHOP_DAY_SECONDS=$((minutes * 60)) \
    QTEST_FUNCTION_TIMEOUT=$(((minutes * 60 + 900) * 1000)) \
    build/test/tests/pos/tst_shop_day >"$log" 2>&1 || status=$?
grep -E "shop days of|^FAIL!" "$log" || true
if ((status != 0)); then
    echo "=== the day that broke (from $log) ==="
    sed -n '/shop day, seed/,/^FAIL!/p' "$log" | grep -v "^moxalune:" | head -300
    echo "shop day failed after $((SECONDS - start)) s"
else
    echo "every shop day passed ($((SECONDS - start)) s)"
fi
exit "$status"
