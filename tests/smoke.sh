#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Run inside a virtual X display: smoke.sh path/to/lumenaro
set -u
exe=$1

fail() { echo "FAIL: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/display.sh"

"$exe" &
pid=$!

wait_for 'xdotool search --onlyvisible --name "^Menu Principal$" >/dev/null 2>&1' \
    || fail "the main menu did not appear"
menu=$(xdotool search --onlyvisible --name "^Menu Principal$" | head -n 1)

# The startup window is shown and closed at once; once it is gone the menu
# must be alone.
visible_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort -u | wc -l; }
wait_for '[ "$(visible_windows)" -eq 1 ]' \
    || fail "expected the main menu as the only window, saw $(visible_windows)"

# "Salir de Lumenaro" sits at 16,64 (113 x 25) in the menu.
xdotool mousemove --window "$menu" 72 76 click 1
wait_for 'xdotool search --onlyvisible --name "^Salir del Programa$" >/dev/null 2>&1' \
    || fail "the confirmation did not appear"
box=$(xdotool search --onlyvisible --name "^Salir del Programa$" | head -n 1)
xdotool windowfocus --sync "$box" 2>/dev/null
xdotool key --clearmodifiers Return   # OK is the default button

wait_for '! kill -0 "$pid" 2>/dev/null' || fail "the program did not end after OK"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"

# Asked to end from outside (a session ending, Ctrl+C in its terminal), it
# ends as after Salir: its windows closed, status 0.
for request in TERM INT; do
    "$exe" &
    pid=$!
    wait_for 'xdotool search --onlyvisible --pid "$pid" --name "^Menu Principal$" >/dev/null 2>&1' \
        || fail "the main menu did not appear before SIG$request"
    kill -"$request" "$pid"
    wait_for '! kill -0 "$pid" 2>/dev/null' || fail "the program did not end on SIG$request"
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || fail "the program ended with status $status on SIG$request, not as after Salir"
done
echo "smoke test passed: main menu shown alone, program ended after Salir, on SIGTERM and on SIGINT"
