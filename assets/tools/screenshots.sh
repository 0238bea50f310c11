#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the AppStream screenshots, taken from the real program on an X
# display driven with real clicks: the picture browser showing a picture
# (explorador.png), and that picture in the full view (vista-completa.png).
#
#   scripts/lib/owndisplay.sh -s "-screen 0 1024x768x24 -dpi 96" screenshots.sh <lumenaro> <out folder>
#
# Built as the target lumenaro_screenshots, which writes assets/screenshots/.
# Needs Xvfb, xdotool and ImageMagick (import, convert).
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

# The folder the browser opens on: a sunset as large as the screen, first in
# the list (the preview shows its top-left part, the full view all of it),
# and two more pictures.
convert -size 1024x768 gradient:'#1a2a6c-#fdbb2d' \
    -fill '#fff3b0' -draw 'circle 300,250 300,205' \
    -fill '#2d3a1a' -draw 'polygon 0,330 120,280 260,320 380,270 560,310 700,260 860,300 1024,270 1024,768 0,768' \
    -fill '#3b4d22' -draw 'polygon 0,520 200,470 430,510 650,455 1024,500 1024,768 0,768' \
    -quality 90 "$pictures/atardecer.jpg"
convert -size 320x240 gradient:'#0b6e4f-#c8e6c9' BMP3:"$pictures/bosque.bmp"
convert -size 200x200 radial-gradient:'#ffffff-#3949ab' "$pictures/cielo.gif"

cd "$pictures"
"$exe" &
pid=$!

wait_for '[ -n "$(window_named "Menu Principal")" ]' || give_up "the main menu did not appear"
menu=$(window_named "Menu Principal")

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

# A click on the preview opens the full view: a window with an empty
# caption over the whole screen, showing the picture from its top-left
# corner. The pointer is moved off the picture's top left before the shot.
xdotool mousemove --window "$browser" 300 200 click 1
full_view() { xdotool search --onlyvisible --name '^$' 2>/dev/null | head -n 1; }
wait_for '[ -n "$(full_view)" ]' || give_up "the full view did not appear"
view=$(full_view)
xdotool mousemove 1020 760
full_view_painted() {
    settled "$view" &&
        [ "$(identify -format %wx%h "$work/shot.png")" = 1024x768 ] &&
        [ "$(convert "$work/shot.png" -crop 1024x250+0+518 -format %k info:)" -gt 1 ]
}
wait_for full_view_painted || give_up "the full view was not painted"
keep_shot vista-completa.png
echo "Wrote $out/explorador.png and $out/vista-completa.png"
