#!/usr/bin/env bash
# Runs the whole test suite again and again on a loaded machine, to catch tests that fail by chance.
# Not part of CI: run it by hand before trusting a change to the tests' timing.
#     scripts/soak-tests.sh [RUNS]
# RUNS defaults to 10. Each run is scripts/test.sh with twice as many parallel tests as cores, while
# stress-ng keeps every core busy. At the end it prints, for each test, how many runs it failed;
# the logs of the runs stay in build/test/soak/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/soak-tests.sh [RUNS]" >&2
    exit 2
fi

if ! command -v stress-ng >/dev/null; then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends stress-ng
fi

cores=$(nproc)
parallel=$((2 * cores))
logs=build/test/soak
failed_list=build/test/Testing/Temporary/LastTestsFailed.log

# Built (and the packages checked) once before the load starts.
scripts/test.sh -N >/dev/null
mkdir -p "$logs"
rm -f "$logs"/run-*.log

stress-ng --cpu "$cores" --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null || true' EXIT

declare -A failures=()
failed_runs=0
for ((run = 1; run <= runs; run++)); do
    rm -f "$failed_list"
    start=$SECONDS
    if scripts/test.sh -j "$parallel" >"$logs/run-$run.log" 2>&1; then
        echo "run $run of $runs: passed ($((SECONDS - start)) s)"
    else
        failed_runs=$((failed_runs + 1))
        names=()
        if [[ -f "$failed_list" ]]; then
            while IFS=: read -r _ name; do
                [[ -n "$name" ]] && names+=("$name")
            done <"$failed_list"
        fi
        ((${#names[@]})) || names=("(the run itself, see run-$run.log)")
        for name in "${names[@]}"; do failures["$name"]=$((${failures["$name"]:-0} + 1)); done
        echo "run $run of $runs: failed ($((SECONDS - start)) s): ${names[*]}"
    fi
done

echo
echo "Failed runs per test ($runs runs, $parallel tests at a time, stress-ng on $cores cores):"
mapfile -t tests < <(ctest --test-dir build/test -N | sed -n 's/^ *Test *#[0-9]*: //p')
for name in "${tests[@]}"; do
    printf '  %-28s %d\n' "$name" "${failures["$name"]:-0}"
done
for name in "${!failures[@]}"; do
    [[ " ${tests[*]} " == *" $name "* ]] || printf '  %-28s %d\n' "$name" "${failures["$name"]}"
done
echo "$failed_runs of $runs runs had a failure."
((failed_runs == 0))
