#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Run inside a virtual X display of its own (scripts/lib/owndisplay.sh):
#   check.sh <program build folder> <work folder> [lintian]
# Does what the README says, in its order: builds the program alone as
# `scripts/run` does (`scripts/setup --program` into the program build
# folder, which LUMENARO_BUILD_TYPE and LUMENARO_CMAKE_ARGS configure), then
# `cmake --install` from it and `cpack -G DEB` in it. Unpacks the package with dpkg -x into a root
# in the work folder, validates the installed desktop entry, AppStream
# metadata, icons and manual pages, starts the installed program and checks
# that its window belongs to the desktop entry and that it finds its help
# page, then starts it as the entry's command on a picture and reads the
# picture back from its preview. With lintian given, the package must have no lintian errors or
# warnings.
set -euo pipefail
program_build=$1
work=$2
lintian=${3:-}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
source "$source_dir/scripts/lib/display.sh"

pid=
fail() {
    echo "FAIL: $*" >&2
    [ -z "$pid" ] || kill "$pid" 2>/dev/null
    exit 1
}
# Runs a checker; anything it prints to its error output is a failure too.
quiet_check() {
    local what=$1 errors
    shift
    errors=$("$@" 2>&1 >/dev/null) || fail "$what: $errors"
    [ -z "$errors" ] || fail "$what: $errors"
}

rm -rf "$work"
mkdir -p "$work/root" "$work/bin"

# --- The README's sequence: the program's build, then the package ------------
LUMENARO_BUILD_DIR=$program_build "$source_dir/scripts/setup" --program >"$work/build.log" 2>&1 \
    || { cat "$work/build.log" >&2; fail "scripts/setup --program did not build the program"; }
cmake --install "$program_build" --prefix "$work/installed" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install after the program's build failed"; }
rm -f "$program_build"/*.deb
(cd "$program_build" && cpack -G DEB) >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack -G DEB after the program's build did not make the package"; }
debs=("$program_build"/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "section is not graphics"
# The libraries come from dpkg-shlibdeps, which names the real packages.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libjpeg62-turbo libpng16-16; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
# Qt's own Spanish texts, Wayland and the fonts come with the package itself.
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in qt6-translations-l10n qt6-wayland fonts-liberation fonts-dejavu-core; do
    [[ ", $recommends," == *", $package,"* ]] || fail "Recommends lacks $package: $recommends"
done
if [ -n "$lintian" ]; then
    "$lintian" --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
        || { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }
fi

dpkg -x "$deb" "$work/root"
usr=$work/root/usr
[ -f "$usr/share/doc/lumenaro/copyright" ] || fail "no copyright file"
[ -f "$usr/share/doc/lumenaro/changelog.gz" ] || fail "no changelog.gz"

# --- Desktop entry and AppStream metadata, named after one id -----------------
metainfos=("$usr"/share/metainfo/*.metainfo.xml)
[ "${#metainfos[@]}" -eq 1 ] && [ -f "${metainfos[0]}" ] || fail "expected one metainfo file"
metainfo=${metainfos[0]}
id=$(basename "$metainfo" .metainfo.xml)
desktop=$usr/share/applications/$id.desktop
[ -f "$desktop" ] || fail "no desktop entry named $id.desktop"
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "the metainfo does not launch $id.desktop"
quiet_check "desktop-file-validate" desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
desktop_key() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }

# The desktop offers the program for the three picture types and gives it
# the file (%f), and the metadata says which types it opens.
exec_line=$(desktop_key Exec)
[ "$exec_line" = "lumenaro %f" ] || fail "the entry's Exec is '$exec_line', not 'lumenaro %f'"
for type in image/bmp image/gif image/jpeg; do
    [[ ";$(desktop_key MimeType)" == *";$type;"* ]] || fail "the entry's MimeType lacks $type"
    grep -q "<mediatype>$type</mediatype>" "$metainfo" || fail "the metainfo provides no mediatype $type"
done

# --- Icons: the drawing, and every size the theme asks for rendered from it ---
icon=$(desktop_key Icon)
svg=$usr/share/icons/hicolor/scalable/apps/$icon.svg
[ -f "$svg" ] || fail "no scalable icon $icon.svg"
cmp -s "$svg" "$source_dir/assets/lumenaro.svg" || fail "the scalable icon is not assets/lumenaro.svg"
for size in 16 24 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || fail "no $size-pixel icon $icon.png"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
    rsvg-convert --width "$size" --height "$size" --format png --output "$work/rendered.png" "$svg"
    compare -metric AE "$work/rendered.png" "$png" null: 2>/dev/null \
        || fail "the $size-pixel icon is not the scalable icon rendered at $size pixels"
done

# --- AppStream screenshots: kept in the repository, at the sizes the metadata
# gives them -----------------------------------------------------------------
shots=0
while read -r width height address; do
    shot=$source_dir/assets/screenshots/$(basename "$address")
    [ -f "$shot" ] || fail "the screenshot $address is not in assets/screenshots"
    [ "$(identify -format '%wx%h' "$shot")" = "${width}x${height}" ] \
        || fail "$shot is not ${width}x${height}, as the metadata says"
    shots=$((shots + 1))
done < <(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\(.*\)</image>.*|\1 \2 \3|p' "$metainfo")
[ "$shots" -gt 0 ] || fail "the metadata names no screenshot"

# --- Manual pages, Spanish and English ----------------------------------------
for page in "$usr/share/man/man1/lumenaro.1.gz" "$usr/share/man/es/man1/lumenaro.1.gz"; do
    [ -f "$page" ] || fail "no manual page $page"
    quiet_check "man -l $page" env MANWIDTH=80 man --warnings -E UTF-8 -l "$page"
done

# --- The installed program ----------------------------------------------------
# xdg-open stands in for the desktop's web browser and notes what it was
# asked to open.
cat >"$work/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$@" > "$work/xdg-open.args"
SCRIPT
chmod +x "$work/bin/xdg-open"

cd "$work"
PATH="$work/bin:$PATH" "$usr/bin/lumenaro" &
pid=$!
wait_for '[ -n "$(window_named "Menu Principal")" ]' || fail "the main menu did not appear"
menu=$(window_named "Menu Principal")

# The desktop matches the window to the entry by its WM_CLASS class.
wm_class=$(xprop -id "$menu" WM_CLASS | sed -n 's/.*= "[^"]*", "\(.*\)"$/\1/p')
[ "$wm_class" = "$(desktop_key StartupWMClass)" ] \
    || fail "WM_CLASS class '$wm_class' is not the entry's StartupWMClass '$(desktop_key StartupWMClass)'"
xprop -id "$menu" _NET_WM_ICON | grep -q "Icon (32 x 32)" || fail "the window has no 32-pixel icon"

# "Muestra Ayuda" sits at 160,64 (113 x 25) in the menu.
xdotool mousemove --window "$menu" 216 76 click 1
wait_for '[ -s "$work/xdg-open.args" ]' || fail "the help page was not opened"
help=$(cat "$work/xdg-open.args")
[ "$help" = "$usr/share/lumenaro/ayuda/ayuda.html" ] || fail "the help page opened is $help"
[ -f "$help" ] || fail "the help page $help does not exist"

kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=

# --- Opened from the desktop: the entry's command with a picture for %f -----
# A name with a blank and a byte that is no UTF-8, as file managers pass it.
picture=$work/$'fotos del a\xf1o'/verde.bmp
mkdir -p "$(dirname "$picture")"
convert -size 320x240 xc:'rgb(40,170,40)' "BMP3:$picture"
touch "$(dirname "$picture")/nota.txt"
read -r -a command <<<"${exec_line% %f}"
PATH="$usr/bin:$PATH" "${command[@]}" "$picture" &
pid=$!
wait_for '[ -n "$(window_named "Lumenaro")" ]' || fail "the browser did not open on the picture"
browser=$(window_named "Lumenaro")
[ -z "$(window_named "Menu Principal")" ] || fail "the main menu stayed in place of the browser"
# The preview sits at 160,16 in the browser; the picture fills its top-left.
preview_pixel() {
    import -window "$browser" -crop 1x1+200+56 -depth 8 txt:- 2>/dev/null | sed -n 's/.*#\([0-9A-F]\{6\}\).*/\1/p'
}
wait_for '[ "$(preview_pixel)" = 28AA28 ]' || fail "the preview does not show the picture: $(preview_pixel)"
kill -0 "$pid" 2>/dev/null || fail "the program opened on a picture ended by itself"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "package test passed: $(basename "$deb") installs, validates and runs from $work/root"
