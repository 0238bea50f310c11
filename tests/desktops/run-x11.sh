#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the program under a desktop's own window manager on the X display the
# test was given (scripts/lib/owndisplay.sh):
#
#   run-x11.sh WINDOW-MANAGER path/to/lumenaro
#
# WINDOW-MANAGER is mutter (GNOME's, as on GNOME on Xorg) or kwin (KDE's
# kwin_x11). The manager runs in a D-Bus session of its own, as in a desktop
# session, and replaces any other; x11.py then drives the program with real
# input and reads back what the manager shows.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

manager=$1
exe=$2

skip() {
    echo "SKIP: $* (Debian: mutter kwin-x11 wmctrl x11-utils xdotool imagemagick dbus libglib2.0-bin fontconfig)"
    [ "${CI:-}" = true ] && exit 1
    exit 77
}
case "$manager" in
    mutter) command=(mutter --x11 --replace --sm-disable) ;;
    kwin) command=(kwin_x11 --replace) ;;
    *) echo "run-x11.sh: unknown window manager $manager" >&2; exit 2 ;;
esac
for tool in "${command[0]}" dbus-run-session wmctrl xprop xwininfo xdotool import convert gsettings fc-match; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime" "$work/home"
# The help page's browser is a stand-in that notes the page it was given.
mkdir "$work/bin"
cat > "$work/bin/xdg-open" <<OPENER
#!/bin/sh
echo "\$*" >> "$work/launched"
OPENER
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP

# Inside the session: the manager, then the test once the manager has taken
# the screen (it names its check window on the root window).
exec dbus-run-session -- bash -c '
    log=$1/manager.log; shift
    manager_command=("${@:3}")
    "${manager_command[@]}" >"$log" 2>&1 &
    wm=$!
    tries=400
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        tries=$((tries - 1))
        if [ "$tries" -le 0 ] || ! kill -0 "$wm" 2>/dev/null; then
            echo "the window manager did not take the screen:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.05
    done
    status=0
    /usr/bin/python3 "$0" "$1" "$2" || status=$?
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    [ "$status" -eq 0 ] || { echo "--- window manager log"; tail -n 40 "$log"; }
    exit "$status"
' "$here/x11.py" "$work" "$manager" "$exe" "${command[@]}"
