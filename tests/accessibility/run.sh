#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Run inside a virtual X display: run.sh path/to/lumenaro QT_VERSION
# Starts a D-Bus session of its own, where the accessibility bus (AT-SPI)
# comes up on demand, and reads the program's tree with tree.py.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# scripts/test installs these tools: in CI a missing one is a failure.
skip() {
    echo "SKIP: $* (Debian: at-spi2-core python3-pyatspi dbus)"
    [ "${CI:-}" = true ] && exit 1
    exit 77
}

command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing"
command -v xdotool >/dev/null || skip "xdotool is missing"
# pyatspi comes with Debian's own Python, whatever python3 is first on PATH.
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "pyatspi for /usr/bin/python3 is missing"
[ -f /usr/share/dbus-1/services/org.a11y.Bus.service ] || skip "the AT-SPI bus (at-spi2-core) is missing"

exec dbus-run-session -- /usr/bin/python3 "$here/tree.py" "$1" "${2:-}"
