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
exec dbus-run-session -- bash -c '
    echo -n "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    ctest --test-dir build/test --output-on-failure -j '"$jobs"' "$@"' bash "$@"
