#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Runs a cross-compiled Windows console program under Wine, in a Wine prefix
# of its own that lives only for this run, and exits with the program's
# status.
#
#   wine.sh program.exe [args...]
#
# The prefix gets one more drive letter, M:, that leads to a folder that does
# not exist: a letter with no volume behind it, as a drive without a medium.
# The program learns its letter from LUMENARO_NOMEDIA_DRIVE.
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 program.exe [args...]" >&2
    exit 2
fi

command -v wine >/dev/null || { echo "$0: wine is not installed" >&2; exit 2; }

program=$1
shift

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumenaro-wine.XXXXXX")
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/wineprefix.sh"
# No window of Wine's own (a console program needs no display).
unset DISPLAY WAYLAND_DISPLAY

finish() {
    wineprefix_end
    rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT TERM

# The prefix is made once, before the program.
wineprefix_make

# Wine lists M: among the drives, and everything on it is missing.
ln -s "$scratch/no-medium" "$WINEPREFIX/dosdevices/m:"
export LUMENARO_NOMEDIA_DRIVE=M:

status=0
wine "$program" "$@" || status=$?
exit "$status"
