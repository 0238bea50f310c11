#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on a virtual X display of its own:
#
#   owndisplay.sh [-s "<Xvfb arguments>"] <command> [arguments...]
#
# The server never resets (-noreset). An X server resets when its last
# client leaves, and drops every connection it is setting up meanwhile: a
# test that polls with short-lived clients (xdotool, xprop) while the
# program starts could see the program lose its display as it connects
# ("could not connect to display", or "The X11 connection broke" when the
# connection was just made). Under `xvfb-run`, 4 to 6 of 40 starts of the
# program lost it among such clients; with -noreset, none.
#
# The server picks its number itself (-displayfd): it takes the first number
# whose lock file and sockets it can have and says which one once it accepts
# connections, so that tests started together never try the same number.
# Only clients holding this run's cookie (its own authority file) may
# connect. The command's exit status is returned; the server and its files
# are removed afterwards.
set -euo pipefail

server_args=()
if [ "${1:-}" = -s ]; then
    read -r -a server_args <<<"$2"
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: owndisplay.sh [-s \"<Xvfb arguments>\"] <command> [arguments...]" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lumenaro-display.XXXXXX")
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

auth=$work/Xauthority
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server takes every cookie in its file, whatever display it is listed
# under; the clients' entry, under the real number, follows below.
: >"$auth"
xauth -q -f "$auth" add :0 . "$cookie"

mkfifo "$work/number"
Xvfb -displayfd 3 -noreset -nolisten tcp -auth "$auth" "${server_args[@]}" \
    3>"$work/number" >"$work/xvfb.log" 2>&1 &
server=$!
# The server writes its number once it accepts connections; the pipe ends
# without one when it fails to start.
number=
read -r number <"$work/number" || true
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
    echo "owndisplay.sh: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
xauth -q -f "$auth" add ":$number" . "$cookie"

status=0
DISPLAY=:$number XAUTHORITY=$auth "$@" || status=$?
exit "$status"
