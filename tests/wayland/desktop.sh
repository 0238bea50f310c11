#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program on the Wayland compositor of a desktop, headless:
#
#   desktop.sh mutter|kwin TEST INPUT [ARGUMENTS...]
#
# mutter is GNOME's (mutter --headless --wayland, one 1280x1024 virtual
# monitor), kwin KDE's (kwin_wayland --virtual, one 1280x1024 output). Each
# runs as a desktop session would: as an unprivileged user (nobody, when the
# tests run as root), with a runtime folder and a D-Bus session of its own.
# INPUT is the tests' input helper for that compositor (input-mutter.py,
# input-kwin); the test starts it through LUMENARO_INPUT, a shell command
# that runs it as the session's user, which the compositor trusts.
#
# Under KWin, LUMENARO_SCREENSHOT is a shell command that writes what KWin
# shows of an area (screenshot-kwin.py X Y WIDTH HEIGHT); mutter offers its
# screen only as a PipeWire stream, which the tests do not read.
#
# TEST runs on Qt's wayland platform with its protocol traffic
# (WAYLAND_DEBUG=client) written to the file LUMENARO_PROTOCOL_LOG, from
# which it reads what the program asked of the compositor and what the
# compositor answered; the rest of its standard error is shown at the end.
set -euo pipefail

desktop=$1
test_program=$2
input=$3
shift 3

work=$(mktemp -d)
pids=()
cleanup() {
    # What the test wrote to standard error, without the protocol's lines,
    # also when it was stopped.
    if [ -f "$work/protocol.log" ]; then
        grep -av '^\[ *[0-9]*\.[0-9]*\]' "$work/protocol.log" >&2 || true
    fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM

mkdir -m 700 "$work/runtime" "$work/home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chmod 711 "$work"
    chown 65534:65534 "$work/runtime" "$work/home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE XDG_CURRENT_DESKTOP

# Waits up to twenty seconds for a condition (a command), checking every 50 ms.
wait_for() {
    local tries=400
    until "$@" > /dev/null 2>&1; do
        tries=$((tries - 1))
        if [ "$tries" -le 0 ]; then
            echo "desktop.sh: gave up waiting for: $*" >&2
            cat "$work/compositor.log" >&2
            return 1
        fi
        sleep 0.05
    done
}

# The session's bus.
bus="unix:path=$XDG_RUNTIME_DIR/bus"
"${as_user[@]}" dbus-daemon --session --nofork --nopidfile --address="$bus" > "$work/bus.log" 2>&1 &
pids+=($!)
wait_for test -S "$XDG_RUNTIME_DIR/bus"
export DBUS_SESSION_BUS_ADDRESS="$bus"

socket=lumenaro-wayland
screenshot_command=
case "$desktop" in
    mutter)
        "${as_user[@]}" mutter --headless --wayland --no-x11 --virtual-monitor 1280x1024 \
            --wayland-display "$socket" > "$work/compositor.log" 2>&1 &
        pids+=($!)
        # The remote desktop interface is there once mutter is up.
        wait_for "${as_user[@]}" gdbus introspect --session --dest org.gnome.Mutter.RemoteDesktop \
            --object-path /org/gnome/Mutter/RemoteDesktop
        input_command="exec ${as_user[*]} env DBUS_SESSION_BUS_ADDRESS=$bus /usr/bin/python3 $input"
        ;;
    kwin)
        # kwin_wayland's file capability (to raise its priority) is refused
        # in a container: a copy without it, under the same name.
        cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
        # The tests' input helper needs no desktop entry that grants it the
        # fake input (it runs as the session's user, as KWin identifies a
        # client by its executable).
        KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 QT_QPA_PLATFORM=offscreen \
            "${as_user[@]}" "$work/kwin_wayland" --virtual --width 1280 --height 1024 --socket "$socket" \
            --no-lockscreen > "$work/compositor.log" 2>&1 &
        pids+=($!)
        wait_for test -S "$XDG_RUNTIME_DIR/$socket"
        input_command="exec ${as_user[*]} env WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$socket $input"
        screenshot_command="exec ${as_user[*]} env DBUS_SESSION_BUS_ADDRESS=$bus /usr/bin/python3 $(cd "$(dirname "$0")" && pwd)/screenshot-kwin.py"
        ;;
    *)
        echo "usage: desktop.sh mutter|kwin TEST INPUT [ARGUMENTS...]" >&2
        exit 2
        ;;
esac
wait_for test -S "$XDG_RUNTIME_DIR/$socket"

# The test reaches the compositor by the socket's full path, keeps a runtime
# folder of its own user's and stays off the session's bus.
export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$socket"
mkdir -m 700 "$work/client-runtime"
export XDG_RUNTIME_DIR="$work/client-runtime"
unset DBUS_SESSION_BUS_ADDRESS
export LUMENARO_DESKTOP="$desktop" LUMENARO_INPUT="$input_command" LUMENARO_PROTOCOL_LOG="$work/protocol.log" \
    LUMENARO_SCREENSHOT="$screenshot_command"
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
fi
status=0
WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland "$test_program" "$@" 2> "$work/protocol.log" || status=$?
if [ "$status" -ne 0 ]; then
    echo "desktop.sh: the compositor's log:" >&2
    tail -n 40 "$work/compositor.log" >&2
fi
exit "$status"
