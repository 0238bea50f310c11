#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The real program beside shares that never answer, driven by real input on
# a display of its own:
#
#   withshares.sh path/to/nevershare unanswered.sh path/to/lumenaro
#
# beside the shares of withshares.sh: /mnt/muda, which reads no request at
# all, and /mnt/lenta, whose picture and subfolder never come. The program
# starts in /mnt/lenta, with /mnt/muda mounted,
# and each step must be answered within a bound: the browser opens, the
# silent drive is not ready, the picture is not loaded and nothing is offered
# for deletion, its full view says it cannot be had, the folder cannot be
# opened, and the program ends.
set -u

exe=$(realpath "$1")
[ -n "${LUMENARO_SLOW_SHARE:-}" ] && [ -n "${LUMENARO_SILENT_SHARE:-}" ] \
    || { echo "FAIL: run through withshares.sh" >&2; exit 1; }
log=$LUMENARO_SHARES_LOG

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/display.sh"

# How long a step may take: the program gives up on a call after about 2 s,
# and a step may wait on two calls (the file held, then its bytes).
bound=10

program=
cleanup() {
    [ -n "$program" ] && kill -9 "$program" 2>/dev/null
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "Calls left unanswered by the shares:" >&2
    sed 's/^/  /' "$log" >&2
    exit 1
}

# wait_within SECONDS 'condition': polls every 0.1 s; false when the bound passed.
wait_within() {
    local limit=$(($1 * 10)) i
    for ((i = 0; i < limit; i++)); do
        if eval "$2"; then return 0; fi
        sleep 0.1
    done
    return 1
}

(cd "$LUMENARO_SLOW_SHARE" && exec "$exe") &
program=$!

focus() { xdotool windowfocus --sync "$1" 2>/dev/null; }
key() { xdotool key --clearmodifiers "$@"; }
is_shown() { [ -n "$(window_named "$1")" ]; }

open_browser() {
    wait_for 'is_shown "Menu Principal"' || fail "the main menu did not appear ($1)"
    # "Inicial Secion" has the focus in the menu.
    focus "$(window_named "Menu Principal")"
    key Return
    wait_for 'is_shown Lumenaro' || fail "the browser did not open $1"
    focus "$(window_named Lumenaro)"
}

# --- The browser opens while a volume that never answers is mounted --------
open_browser "while /mnt/muda, which never answers, was mounted"

# --- That drive, chosen, is not ready ---------------------------------------
# The drive list has the focus and shows /mnt/lenta; /mnt/muda follows it,
# the only other mount under this /mnt.
key Down
wait_within $bound 'is_shown "Error de Unidad"' \
    || fail "choosing /mnt/muda did not say within $bound s that the drive is not ready"
focus "$(window_named "Error de Unidad")"
key Return
wait_within $bound '! is_shown "Error de Unidad"' || fail "the program did not answer OK on \"Error de Unidad\""

# --- A picture that never arrives is not loaded, and not offered ------------
browser=$(window_named Lumenaro)
focus "$browser"
# foto.jpg is the file list's only row; the list's top is at 208 pixels.
xdotool mousemove --window "$browser" 40 217 click 1
wait_within $bound 'grep -q "^READ foto.jpg" "$log"' || fail "selecting foto.jpg did not read it"
# Its full view: a click on the preview, at 160,16 (465 x 427).
xdotool mousemove --window "$browser" 300 200 click 1
wait_within $bound 'is_shown Lumenaro2.0' \
    || fail "the full view of a picture that never arrives did not say so within $bound s"
is_shown "Error de Carga de Archivo" && fail "a picture that never arrived was offered for deletion as damaged"
focus "$(window_named Lumenaro2.0)"
key Return
wait_within $bound '! is_shown Lumenaro2.0' || fail "the program did not answer OK on the error"
focus "$browser"
key alt+c
wait_within $bound 'is_shown "Menu Principal"' \
    || fail "the program did not answer within $bound s after selecting a picture that never arrives"
is_shown "Error de Carga de Archivo" && fail "a picture that never arrived was offered for deletion as damaged"

# --- A folder that never answers cannot be opened ---------------------------
open_browser "again, with a read of foto.jpg still stuck"
# Drive list, file list, folder list; fotos/ is the row below the current folder.
key Tab Tab Down Return
wait_within $bound 'grep -q "^READDIR fotos" "$log"' || fail "opening fotos/ did not read it"
wait_within $bound 'is_shown Lumenaro2.0' \
    || fail "opening a folder that never answers did not say so within $bound s"
focus "$(window_named Lumenaro2.0)"
key Return
wait_within $bound '! is_shown Lumenaro2.0' || fail "the program did not answer OK on the error"

# --- The program ends -------------------------------------------------------
focus "$(window_named Lumenaro)"
key alt+c
wait_within $bound 'is_shown "Menu Principal"' || fail "\"&Cerra\" did not bring the main menu back"
menu=$(window_named "Menu Principal")
# "Salir de Lumenaro" sits at 16,64 (113 x 25).
xdotool mousemove --window "$menu" 72 76 click 1
wait_within $bound 'is_shown "Salir del Programa"' || fail "the confirmation to leave did not appear"
focus "$(window_named "Salir del Programa")"
key Return

# Its main thread ends by itself. The calls still stuck in a share are the
# kernel's until the share goes (the process is not reaped before), which
# the test plays by ending the shares.
main_ended() {
    [ ! -e "/proc/$program" ] || [ "$(sed 's/^.*) //' "/proc/$program/stat" 2>/dev/null | cut -c1)" = Z ]
}
wait_within $bound main_ended || fail "the program did not end within $bound s of leaving"
# shellcheck disable=SC2086 # a list of process ids
kill -9 $LUMENARO_SHARE_PIDS 2>/dev/null
wait_within $bound '! kill -0 "$program" 2>/dev/null' || fail "the program did not end once the shares were gone"
wait "$program"
status=$?
program=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "unanswered shares: the browser opened, the drive was not ready, the picture not loaded, the folder not opened, and the program ended"
