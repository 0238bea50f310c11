#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program on a real Wayland compositor:
#
#   run.sh TEST POINTER-DEVICE [ARGUMENTS...]
#
# Starts sway on its headless backend (one 1280x1024 output, software
# rendering, no input devices of the machine), plugs in a keyboard (wtype)
# and a pointer (POINTER-DEVICE) so that the seat offers both to clients, and
# runs TEST on Qt's wayland platform with swaymsg, wtype and grim at hand.
# As root, sway runs as the unprivileged user nobody, as a desktop session
# would (sway is not meant to run as root); the test and the tools reach it
# as root, so that they need no access to the build tree for nobody.
set -euo pipefail

test_program=$1
pointer_device=$2
shift 2

work=$(mktemp -d)
pids=()
cleanup() {
    exec 3>&- 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 700 "$work/runtime"
mkdir "$work/home"
cat > "$work/config" <<'CONFIG'
output HEADLESS-1 resolution 1280x1024 position 0 0
# Windows float at their own size, as on a stacking desktop; no borders, so
# that a window's content is where the tree says the window is.
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable
focus_follows_mouse no
CONFIG

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chmod 711 "$work"
    chown -R 65534:65534 "$work/runtime" "$work/home" "$work/config"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
    "${as_user[@]}" sway --config "$work/config" > "$work/sway.log" 2>&1 &
pids+=($!)

# Waits up to ten seconds for a condition (a command), checking every 50 ms.
wait_for() {
    local tries=200
    until "$@" > /dev/null 2>&1; do
        tries=$((tries - 1))
        if [ "$tries" -le 0 ]; then
            echo "run.sh: gave up waiting for: $*" >&2
            cat "$work/sway.log" >&2
            return 1
        fi
        sleep 0.05
    done
}

sway_socket() { compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock"; }
wait_for sway_socket
SWAYSOCK=$(sway_socket | head -n 1)
export SWAYSOCK
wait_for swaymsg -t get_version
# The clients reach the compositor by the socket's full path and keep a
# runtime folder of their own user's.
WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$(cd "$XDG_RUNTIME_DIR" && compgen -G "wayland-*" | grep -v '\.lock$' | head -n 1)
export WAYLAND_DISPLAY
mkdir -m 700 "$work/client-runtime"
export XDG_RUNTIME_DIR="$work/client-runtime"

has_input() { swaymsg -r -t get_inputs | grep -q "\"type\": \"$1\""; }

# A keyboard that stays while the test runs: each wtype brings a keyboard
# of its own, and a seat without a keyboard offers clients none to bind.
wtype -s 2000000 &
pids+=($!)
wait_for has_input keyboard

# The pointer: plugged in until its standard input closes.
exec 3> >("$pointer_device" > "$work/pointer.log" 2>&1)
wait_for has_input pointer

# Under AddressSanitizer, whole stacks for what is allocated, so that the leak
# suppressions can tell the Wayland plugin's memory (it unwinds without frame
# pointers) from ours.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
fi
QT_QPA_PLATFORM=wayland "$test_program" "$@"
