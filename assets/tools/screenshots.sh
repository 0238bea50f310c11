#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the AppStream screenshots: the main menu, and the picture browser
# showing a picture, taken from the real program on an X display.
#
#   xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" screenshots.sh <lumenaro> <out folder>
#
# Built as the target lumenaro_screenshots, which writes assets/screenshots/.
# Needs xdotool and ImageMagick (import, convert).
set -euo pipefail
exe=$1
out=$(cd "$2" && pwd)

# The shots show the folder the browser opens on, so it has a fixed name:
# /tmp/Imagenes, made here and removed afterwards.
work=$(mktemp -d "${TMPDIR:-/tmp}/lumenaro-shots.XXXXXX")
pictures=/tmp/Imagenes
pid=
made_pictures=
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null
    [ -z "$made_pictures" ] || rm -rf "$pictures"
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$pictures" || { echo "screenshots.sh: $pictures is in the way" >&2; exit 1; }
made_pictures=1

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/display.sh"

give_up() { echo "screenshots.sh: $*" >&2; exit 1; }

# Takes shots of a window into $work/shot.png until two in a row show the
# same pixels.
last_shot=
settled() {
    import -window "$1" "$work/shot.png" || return 1
    local now
    now=$(identify -format %# "$work/shot.png")
    [ "$now" = "$last_shot" ] && return 0
    last_shot=$now
    return 1
}
# Writes the last shot without time stamps or other metadata.
keep_shot() { convert "$work/shot.png" -strip "$out/$1"; }

# The folder the browser opens on: a sunset drawn here, first in the list,
# and two more pictures.
convert -size 465x427 gradient:'#1a2a6c-#fdbb2d' \
    -fill '#fff3b0' -draw 'circle 300,250 300,205' \
    -fill '#2d3a1a' -draw 'polygon 0,330 120,280 260,320 380,270 465,300 465,427 0,427' \
    "$pictures/atardecer.jpg"
convert -size 320x240 gradient:'#0b6e4f-#c8e6c9' BMP3:"$pictures/bosque.bmp"
convert -size 200x200 radial-gradient:'#ffffff-#3949ab' "$pictures/cielo.gif"

cd "$pictures"
"$exe" &
pid=$!

wait_for '[ -n "$(window_named "Menu Principal")" ]' || give_up "the main menu did not appear"
menu=$(window_named "Menu Principal")
wait_for 'settled "$menu"' || give_up "the main menu kept changing"
keep_shot menu-principal.png

# "Inicial Secion" is at 16,16 (113 x 25) in the menu; the file list at
# 0,208 in the browser, its first row at the top.
xdotool mousemove --window "$menu" 72 28 click 1
wait_for '[ -n "$(window_named "Lumenaro")" ]' || give_up "the browser did not appear"
browser=$(window_named "Lumenaro")
xdotool mousemove --window "$browser" 40 216 click 1
xdotool mousemove --window "$browser" 900 700
# The preview (160,16, 465 x 427) is painted once it has more than one colour.
preview_painted() {
    settled "$browser" &&
        [ "$(convert "$work/shot.png" -crop 465x427+160+16 -format %k info:)" -gt 1 ]
}
wait_for preview_painted || give_up "the preview was not painted"
keep_shot explorador.png
echo "Wrote $out/menu-principal.png and $out/explorador.png"
