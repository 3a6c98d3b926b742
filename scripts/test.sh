#!/usr/bin/env bash
# Builds the test configuration (Debug, AddressSanitizer, UndefinedBehaviorSanitizer) and runs every
# test through CTest, inside a private D-Bus session with an unlocked keyring.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOXA_SANITIZE=ON -DMOXA_TESTS=ON
cmake --build build/test
jobs=$(nproc)
# A keyring of its own per run: an empty password would leave it without a collection to save into.
exec dbus-run-session -- bash -c '
    keyring_home=$(mktemp -d)
    echo -n "moxa-test" | XDG_DATA_HOME="$keyring_home" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    ctest --test-dir build/test --output-on-failure -j '"$jobs"' "$@"; status=$?
    # The lines that say what failed, together at the end where a cut log still shows them.
    if [ $status -ne 0 ] && [ -f build/test/Testing/Temporary/LastTest.log ]; then
        echo "=== what failed ==="
        grep -E "^(FAIL!|   Loc:|   Actual|   Expected)|^ *FAIL | [1-9][0-9]* failed checks?|CHECK.*failed|Sanitizer|^SUMMARY|Timeout|Subprocess aborted|runtime error" \
            build/test/Testing/Temporary/LastTest.log | head -60
    fi
    rm -rf "$keyring_home"
    exit $status' bash "$@"
