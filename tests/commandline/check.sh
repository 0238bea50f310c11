#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#   check.sh <lumenaro> <folder of the manual pages>
# Runs the program with no display at all (no DISPLAY, no WAYLAND_DISPLAY,
# no platform chosen): --help (or -h) and --version answer on standard
# output with nothing on standard error and exit 0, whatever follows them,
# unless they come after "--", where they are a file's name; any other
# command line still goes to Qt, which cannot start without a display.
# Both manual pages list the options and the file.
set -uo pipefail
exe=$1
man=$2

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

ulimit -c 0   # Qt aborts without a display: no core files
work=$(mktemp -d "${TMPDIR:-/tmp}/lumenaro-commandline.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs the program without a display; sets status, and leaves what it
# printed in $work/out and $work/err.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" "$@" >"$work/out" 2>"$work/err" </dev/null
    status=$?
}

usage_lines=(
    "Uso: lumenaro [OPCIÓN] [--] [ARCHIVO]"
    "  -h, --help  muestra esta ayuda y termina"
    "  --version   muestra la versión y termina"
    "  --          lo que sigue es el archivo, aunque empiece por «-»"
)

#   arguments               what it answers
answered=(
    "--version"             version
    "--version --help"      version
    "--version extra"       version
    "--help"                usage
    "--help --version"      usage
    "-name otro --help"     usage
    "-h"                    usage
    "-h --version"          usage
    "foto.jpg -h"           usage
    "--version -- -h"       version
)
for ((i = 0; i < ${#answered[@]}; i += 2)); do
    read -r -a arguments <<<"${answered[i]}"
    what=${answered[i + 1]}
    run "${arguments[@]}"
    [ "$status" -eq 0 ] || fail "'${answered[i]}' exits with $status"
    [ ! -s "$work/err" ] || fail "'${answered[i]}' writes to standard error: $(cat "$work/err")"
    if [ "$what" = version ]; then
        [ "$(cat "$work/out")" = "Lumenaro 2.0" ] && [ "$(wc -l <"$work/out")" -eq 1 ] \
            || fail "'${answered[i]}' prints '$(cat "$work/out")', not the one line 'Lumenaro 2.0'"
    else
        for line in "${usage_lines[@]}"; do
            grep -qxF -- "$line" "$work/out" || fail "'${answered[i]}': the usage lacks '$line'"
        done
    fi
done

# An answer that cannot be written is a failure.
if [ -w /dev/full ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --version >/dev/full 2>/dev/null
    status=$?
    [ "$status" -ne 0 ] || fail "--version into a full device exits 0"
fi

# Anything else is Qt's, as before: without a display it cannot start, and
# the program answers nothing itself.
for arguments in "" "--ayuda" "-help" "--help=1" "-version" "--" "-- --help" "-- -h" "-- --version" \
    "foto.jpg" "-H"; do
    read -r -a split <<<"$arguments"
    run "${split[@]}"
    [ "$status" -ne 0 ] || fail "'$arguments' without a display exits 0"
    ! grep -q "Uso: lumenaro\|^Lumenaro 2.0$" "$work/out" \
        || fail "'$arguments' is answered as an option"
done

# The manual pages, in both languages, list the options and the file.
for page in "$man/lumenaro.1" "$man/es/lumenaro.1"; do
    for option in '\-\-help' '\-\-version' '\-h ' '\-\- ]'; do
        grep -qF -- "$option" "$page" \
            || fail "$page does not list ${option//\\/}"
    done
done

[ "$failures" -eq 0 ] || exit 1
echo "command line test passed"
