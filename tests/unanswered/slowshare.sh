#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The real program browsing pictures on a share far away, driven by real
# input on a display of its own:
#
#   withslowshare.sh path/to/nevershare DELAY_MS slowshare.sh path/to/lumenaro
#
# The folder on the share holds large JPEGs, a BMP, a damaged JPEG, a text
# named .jpg and a text file, each picture of its own colour, so that the
# preview says by its colour which picture it shows. Checked, each through
# what the display shows and what the share was asked:
#   - the window answers while a picture loads (the file list follows the
#     filter typed meanwhile);
#   - a selection made during a load wins (the preview ends on the picture
#     selected last and stays there once the older load is gone);
#   - the messages keep their order (a file not named as a picture is told
#     before it is read; a damaged picture is offered for deletion only once
#     its load read it through);
#   - the file deleted is the one shown, and nothing else.
# With LUMENARO_SHOT_DIR set, a failure leaves the last screen read there
# (slowshare.png).
set -u

exe=$(realpath "$1")
[ -n "${LUMENARO_NAS:-}" ] || { echo "FAIL: run through withslowshare.sh" >&2; exit 1; }
nas=$LUMENARO_NAS source=$LUMENARO_NAS_SOURCE log=$LUMENARO_NAS_LOG

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/display.sh"

# How long a step may take: generous, so that a full test run on a loaded
# machine passes; a step that never comes fails by name at the bound.
bound=60

work=$(mktemp -d "${TMPDIR:-/tmp}/lumenaro-slowshare.XXXXXX")
program=
cleanup() {
    [ -n "$program" ] && kill -9 "$program" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "Windows shown: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')" >&2
    [ -n "${LUMENARO_SHOT_DIR:-}" ] && [ -e "$work/shot.ppm" ] && convert "$work/shot.ppm" "$LUMENARO_SHOT_DIR/slowshare.png"
    echo "Requests the share took (the last 40):" >&2
    tail -n 40 "$log" | sed 's/^/  /' >&2
    [ -n "$program" ] && [ -d "/proc/$program/fd" ] \
        && { echo "Files the program holds on the share:" >&2; ls -l "/proc/$program/fd" 2>/dev/null | grep "$nas" | sed 's/^/  /' >&2; }
    exit 1
}

# wait_within SECONDS 'condition': polls every 0.1 s; false when the bound
# passed (by the clock: reading the screen takes time of its own).
wait_within() {
    local until=$((SECONDS + $1))
    while ((SECONDS < until)); do
        if eval "$2"; then return 0; fi
        sleep 0.1
    done
    eval "$2"
}

# --- The pictures, drawn here -----------------------------------------------
# Noise makes the large JPEGs large files, read from the share in many
# requests; their colour stays plain to the eye.
noisy_jpeg() { # colour file
    convert -size 6000x4000 "xc:$1" -attenuate 1.0 +noise Gaussian -quality 98 "$2"
}
noisy_jpeg '#d02020' "$work/1_rojo.jpg"
noisy_jpeg '#20b020' "$work/2_verde.jpg"
convert -size 2000x1500 'xc:#2020d0' -type TrueColor BMP3:"$work/3_azul.bmp"
# A damaged JPEG: its data ends within the rows the preview shows (the
# preview shows the picture's top left, 465 x 427, at its own size: the top
# tenth of its rows).
noisy_jpeg '#d0d020' "$work/whole.jpg"
head -c $(($(stat -c %s "$work/whole.jpg") / 25)) "$work/whole.jpg" >"$work/4_danado.jpg"
rm "$work/whole.jpg"
printf 'Esto no es una imagen.\n%.0s' $(seq 2000) >"$work/5_texto.jpg"
convert -size 6000x4000 'xc:#d020d0' -quality 90 "$work/6_magenta.jpg"
printf 'Notas de las fotos.\n' >"$work/notas.txt"
mv "$work"/* "$source"/
names=(1_rojo.jpg 2_verde.jpg 3_azul.bmp 4_danado.jpg 5_texto.jpg 6_magenta.jpg notas.txt)

# --- What the display shows -------------------------------------------------
focus() { xdotool windowfocus --sync "$1" 2>/dev/null; }
key() { xdotool key --clearmodifiers "$@"; }
is_shown() { [ -n "$(window_named "$1")" ]; }

# The browser's layout in pixels: the file list from 0,208 (153 x 162), the
# preview from 160,16 (465 x 427), the filter box at 56,40 (89 x 19).
# Its rows are 13 pixels high.
row_height=13
browser=

snapshot() { import -window "$browser" "$work/shot.ppm" 2>/dev/null; }

# The colour of the middle of the preview, by name: rojo, verde, azul,
# amarillo, magenta, or otro (nothing shown, or not one picture's colour).
preview_colour() {
    snapshot || { echo otro; return; }
    local rgb
    rgb=$(convert "$work/shot.ppm" -crop 120x80+332+100 +repage -scale '1x1!' -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info: 2>/dev/null)
    local r g b
    read -r r g b <<<"$rgb"
    [ -n "$b" ] || { echo otro; return; }
    hi() { [ "$1" -ge 150 ]; }
    lo() { [ "$1" -le 90 ]; }
    if hi "$r" && lo "$g" && lo "$b"; then echo rojo
    elif lo "$r" && hi "$g" && lo "$b"; then echo verde
    elif lo "$r" && lo "$g" && hi "$b"; then echo azul
    elif hi "$r" && hi "$g" && lo "$b"; then echo amarillo
    elif hi "$r" && lo "$g" && hi "$b"; then echo magenta
    else echo otro
    fi
}
preview_is() { [ "$(preview_colour)" = "$1" ]; }

# How many rows of the file list hold a name: each pixel row of the list's
# inside (from 0,209) averaged across, a row of names being one with pixels
# darker than the list's white.
rows_listed() {
    snapshot || { echo -1; return; }
    convert "$work/shot.ppm" -crop "140x$((9 * row_height))+4+209" +repage -colorspace Gray \
        -scale "1x$((9 * row_height))!" -depth 8 txt: 2>/dev/null \
        | awk -F'[(),: ]+' -v h="$row_height" 'NR > 1 && $3 < 235 { named[int($2 / h)] = 1 }
                                               END { n = 0; for (i in named) n++; print n }'
}

# The file list's row of a name.
click_file() {
    local i
    for i in "${!names[@]}"; do
        [ "${names[$i]}" = "$1" ] && break
    done
    focus "$browser"
    xdotool mousemove --window "$browser" 40 $((209 + i * row_height + row_height / 2)) click 1
}

# Requests for a file on the share.
reads_of() { grep -c "^READ $1 " "$log"; }
holds() { ls -l "/proc/$program/fd" 2>/dev/null | grep -q "$nas/$1\$"; }

# Whether the file's last byte was asked for.
read_to_end() {
    local size
    size=$(stat -c %s "$source/$1")
    awk -v name="$1" -v size="$size" '$1 == "READ" && $2 == name && $3 + $4 >= size { found = 1 } END { exit !found }' "$log"
}

# then_select NAME COLOUR OLDER: NAME selected while OLDER loads is shown,
# and OLDER's load ends.
then_select() {
    click_file "$1"
    wait_within $bound "preview_is $2" \
        || fail "$1, selected while $3 loaded, was not shown (preview: $(preview_colour))"
    wait_within $bound "! holds $3" || fail "$3 was still held long after $1 was selected"
}

set_filter() {
    focus "$browser"
    xdotool mousemove --window "$browser" 100 49 click 1
    key ctrl+a
    xdotool type --delay 20 "$1"
}

# --- The browser opens on the share -----------------------------------------
(cd "$nas" && exec "$exe") &
program=$!
wait_within $bound 'is_shown "Menu Principal"' || fail "the main menu did not appear"
focus "$(window_named "Menu Principal")"
key Return
wait_within $bound 'is_shown Lumenaro' || fail "the browser did not open on the share"
browser=$(window_named Lumenaro)
focus "$browser"

wait_within $bound '[ "$(rows_listed)" -ge 7 ]' || fail "the file list did not show the share's ${#names[@]} files"

# --- The window answers while a picture loads --------------------------------
click_file 1_rojo.jpg
wait_within $bound '[ "$(reads_of 1_rojo.jpg)" -gt 0 ]' || fail "selecting 1_rojo.jpg did not read it from the share"
set_filter '*.bmp'
wait_within $bound '[ "$(rows_listed)" = 1 ]' \
    || fail "the file list did not follow the filter typed while 1_rojo.jpg loaded: the window did not answer"
preview_is rojo && fail "1_rojo.jpg was shown before the window answered the filter typed: its load held the window"
wait_within $bound 'preview_is rojo' || fail "1_rojo.jpg was not shown once its load ended (preview: $(preview_colour))"
set_filter '*.*'
wait_within $bound '[ "$(rows_listed)" -ge 7 ]' || fail "the file list did not come back with the filter *.*"

# --- A selection made during a load wins --------------------------------------
click_file 2_verde.jpg
wait_within $bound '[ "$(reads_of 2_verde.jpg)" -gt 0 ]' || fail "selecting 2_verde.jpg did not read it from the share"
# The older load ends: 2_verde.jpg is 3_azul.bmp's neighbour and may be
# decoded ahead, but never shown.
then_select 3_azul.bmp azul 2_verde.jpg
# A round through the window's events: the filter typed, then taken back.
set_filter '*.bmp'
wait_within $bound '[ "$(rows_listed)" = 1 ]' || fail "the file list did not follow the filter *.bmp"
set_filter '*.*'
wait_within $bound '[ "$(rows_listed)" -ge 7 ]' || fail "the file list did not come back with the filter *.*"
colour=$(preview_colour)
[ "$colour" = azul ] || fail "the preview left 3_azul.bmp, the picture selected last, for $colour"

# --- The messages keep their order -------------------------------------------
# A file not named as a picture is told at once, before it is read.
click_file notas.txt
wait_within $bound 'is_shown "Error de Carga de Imagen"' || fail "selecting notas.txt did not say it is no picture"
[ "$(reads_of notas.txt)" = 0 ] || fail "notas.txt was read before the program said it is no picture"
focus "$(window_named "Error de Carga de Imagen")"
key Return
wait_within $bound '! is_shown "Error de Carga de Imagen"' || fail "the program did not answer OK on \"Error de Carga de Imagen\""

# A damaged picture is offered for deletion only once its load has read it
# through.
click_file 4_danado.jpg
wait_within $bound 'is_shown "Error de Carga de Archivo"' \
    || fail "the damaged 4_danado.jpg was not offered for deletion (preview: $(preview_colour))"
read_to_end 4_danado.jpg || fail "the damaged 4_danado.jpg was offered for deletion before its load read it through"
focus "$(window_named "Error de Carga de Archivo")"
key Escape
wait_within $bound '! is_shown "Error de Carga de Archivo"' || fail "the program did not answer Cancel on \"Error de Carga de Archivo\""
[ -e "$source/4_danado.jpg" ] || fail "4_danado.jpg was deleted though its deletion was cancelled"

# A damaged picture left before its load ends is never offered: the
# selection moved on. The two clicks go together, long before the share
# has answered the reads the damaged picture needs.
click_file 4_danado.jpg
then_select 6_magenta.jpg magenta 4_danado.jpg
is_shown "Error de Carga de Archivo" && fail "4_danado.jpg, left while it loaded, was offered for deletion after all"

# --- The file deleted is the one shown ----------------------------------------
focus "$browser"
key alt+b
wait_within $bound 'is_shown "Eliminar Archivo"' || fail "\"&Borrar\" did not ask to delete the file shown"
focus "$(window_named "Eliminar Archivo")"
key alt+s
wait_within $bound '! is_shown "Eliminar Archivo"' || fail "the program did not answer Yes on \"Eliminar Archivo\""
wait_within $bound '[ ! -e "$source/6_magenta.jpg" ]' || fail "6_magenta.jpg, the picture shown, was not deleted from the share"
for name in "${names[@]}"; do
    [ "$name" = 6_magenta.jpg ] && continue
    [ -e "$source/$name" ] || fail "deleting 6_magenta.jpg, the picture shown, deleted $name as well"
done
# The files left, the share's trash aside (a deletion goes there).
left=$(ls "$source" | wc -l)
[ "$left" = $((${#names[@]} - 1)) ] || fail "after one deletion the share's folder holds $left files: $(ls "$source" | tr '\n' ' ')"
for trash in "$source"/.Trash*/files; do
    [ -d "$trash" ] || continue
    trashed=$(ls -A "$trash" | tr '\n' ' ')
    [ "$trashed" = "6_magenta.jpg " ] || fail "the share's trash holds \"$trashed\", not 6_magenta.jpg alone"
done
is_shown "Error de Carga de Archivo" && fail "a damaged picture was offered for deletion after the deletion"

echo "slow share: the window answered while pictures loaded, the last selection won, the messages kept their order and only the picture shown was deleted"
