#!/usr/bin/env bash
# Cross-compiles the window program's Windows units and their tests with mingw-w64 and runs them
# under wine64 on a private X screen. CTest runs this as the test "win32_units".
#     scripts/test_win32.sh [BUILD-FOLDER] [TEST-NAME-FILTER]
# BUILD-FOLDER defaults to build/test/win32; the wine prefix lives inside it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/test/win32}"
filter="${2:-}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

wine="$(command -v wine64 || true)"
[[ -z "$wine" && -x /usr/lib/wine/wine64 ]] && wine=/usr/lib/wine/wine64
wineserver="$(command -v wineserver || true)"
[[ -z "$wineserver" && -x /usr/lib/wine/wineserver64 ]] && wineserver=/usr/lib/wine/wineserver64
missing=()
for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-windres xvfb-run xauth cmake ninja c++; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[[ -n "$wine" ]] || missing+=(wine64)
[[ -n "$wineserver" ]] || missing+=(wineserver)
if ((${#missing[@]})); then
    echo "test_win32: missing ${missing[*]}." >&2
    echo "test_win32: install them with: apt-get install --no-install-recommends mingw-w64 wine64 wine xvfb xauth" >&2
    exit 1
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root/tests/desktop_host/win32" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "${launcher[@]}" >/dev/null
cmake --build "$build" -j2

# The programs may import nothing but the system's own DLLs: wine (and a bare Windows) has no others.
for exe in "$build/win32_tests.exe" "$build/win32_probe.exe" "$build/win32_print/test_winspool.exe" \
    "$build/win32_print/test_durable_files.exe"; do
    foreign=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
        grep -viE '^(kernel32|user32|gdi32|shell32|ole32|advapi32|dwmapi|version|msvcrt)\.dll$' || true)
    if [[ -n "$foreign" ]]; then
        echo "test_win32: $(basename "$exe") needs DLLs that Windows lacks: $foreign" >&2
        exit 1
    fi
done

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINELOADER="$wine"
# No prompts to install wine's .NET and browser add-ons.
export WINEDLLOVERRIDES="mscoree=;mshtml="
export WINE WINESERVER="$wineserver"
WINE="$wine"
export BUILD="$build" FILTER="$filter"

# One X screen large enough for the main window at 150 %, one wine session for the whole run.
xvfb-run -a -s "-screen 0 2560x1600x24" bash -c '
    set -u
    "$WINE" wineboot --init >/dev/null 2>&1
    cd "$BUILD"
    "$WINE" ./win32_tests.exe $FILTER
    code=$?
    if [[ -z "$FILTER" ]]; then
        "$WINE" ./win32_print/test_winspool.exe || code=1
        "$WINE" ./win32_print/test_durable_files.exe || code=1
    fi
    "$WINESERVER" -k 2>/dev/null
    "$WINESERVER" -w 2>/dev/null
    exit $code'
