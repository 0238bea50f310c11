# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts and tests that drive the program on an X display.
#
#   wait_for '<condition>'   evaluates the condition every 0.1 s for up to
#                            20 s; fails when it never held
#   window_named <caption>   the id of the visible window with exactly that
#                            caption, or nothing

wait_for() {
    local i
    for i in $(seq 200); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    return 1
}

window_named() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}
