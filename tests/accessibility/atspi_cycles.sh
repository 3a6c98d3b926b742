#!/usr/bin/env bash
# Runs the till's screen-reader cycles (tst_bus_cycles.cpp) as a person with a screen reader uses
# the client: a virtual X server, a session bus of its own that starts the accessibility bus, Qt's
# bridge switched on, and a reader (atspi_walker.py) asking for the tree. Usage: atspi_cycles.sh BINARY
set -euo pipefail
binary="$1"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in xvfb-run dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "atspi_cycles: $tool is missing (scripts/setup.sh --test)"; exit 1; }
done
[[ -x /usr/libexec/at-spi-bus-launcher ]] || { echo "atspi_cycles: at-spi2-core is missing (scripts/setup.sh --test)"; exit 1; }
/usr/bin/python3 -c 'import pyatspi' || { echo "atspi_cycles: python3-pyatspi is missing (scripts/setup.sh --test)"; exit 1; }
export MOXA_ATSPI_WALKER="$here/atspi_walker.py"
# Qt uses the accessibility bus only when it is there already: ask for its address first, which
# starts it.
exec xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- bash -c '
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
    exec env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$0" --class BusCyclesTest' "$binary"
