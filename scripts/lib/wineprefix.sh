# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced: a Wine prefix of this run's own, in the folder $scratch (which the
# caller made), with neither Mono nor Gecko and without Wine's debug output.
#
#   wineprefix_make      make it (its log is shown only when that fails)
#   wineprefix_end       end its wineserver and wait for it

export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
# No Mono or Gecko: the installers would ask, and nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

wineprefix_make() {
    if ! wineboot -i >"$scratch/wineboot.log" 2>&1; then
        cat "$scratch/wineboot.log" >&2
        return 1
    fi
    wineserver -w
}

wineprefix_end() {
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
}
