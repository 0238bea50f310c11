#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Starts the portable Windows folder's program under Wine, in a Wine prefix
# of its own, on the display in DISPLAY (run it under scripts/lib/owndisplay.sh),
# waits until the main menu's window is mapped, and saves the screen.
#
#   wineshot.sh portable-folder screenshot.png
set -euo pipefail

folder=$(realpath "$1")
shot=$2
command -v wine >/dev/null || { echo "$0: wine is not installed" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumenaro-wineshot.XXXXXX")
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/wineprefix.sh"
program=

finish() {
    [[ -n $program ]] && kill "$program" 2>/dev/null
    wineprefix_end
    rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT TERM

wineprefix_make

(cd "$folder" && exec wine ./Lumenaro2.0.exe) >"$scratch/program.log" 2>&1 &
program=$!

# The main menu is the window titled "Menu Principal"; a first start of
# Wine may take a while, so the wait is long but bounded.
deadline=$((SECONDS + 120))
until xdotool search --onlyvisible --name '^Menu Principal$' >/dev/null 2>&1; do
    if ! kill -0 "$program" 2>/dev/null; then
        echo "FAIL: the program ended before its main menu was shown:" >&2
        cat "$scratch/program.log" >&2
        exit 1
    fi
    if ((SECONDS > deadline)); then
        echo "FAIL: no window titled \"Menu Principal\" within 120 s:" >&2
        cat "$scratch/program.log" >&2
        exit 1
    fi
    sleep 0.5
done
# Wait for the first paint to settle: two captures a moment apart that agree.
previous=
for _ in $(seq 1 40); do
    import -window root "$scratch/now.png"
    current=$(compare -metric AE "$scratch/now.png" "${previous:-$scratch/now.png}" null: 2>&1 || true)
    if [[ -n $previous && $current == 0 ]]; then
        break
    fi
    cp "$scratch/now.png" "$scratch/previous.png"
    previous=$scratch/previous.png
    sleep 0.5
done
cp "$scratch/now.png" "$shot"
echo "main menu shown; screen saved in $shot"
