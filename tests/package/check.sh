#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Run inside a virtual X display:
#   check.sh <build folder> <work folder> [lintian]
# Makes the Debian package with CPack into the work folder, unpacks it with
# dpkg -x into a root there, validates the installed desktop entry, AppStream
# metadata, icons and manual pages, starts the installed program and checks
# that its window belongs to the desktop entry and that it finds its help
# page. With lintian given, the package must have no lintian errors.
set -euo pipefail
build=$1
work=$2
lintian=${3:-}

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/display.sh"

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
mkdir -p "$work/out" "$work/root" "$work/bin"

# --- The package --------------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack did not make the package"; }
debs=("$work"/out/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "section is not graphics"
# The libraries come from dpkg-shlibdeps, which names the real packages.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libjpeg62-turbo libgif7 libpng16-16; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
if [ -n "$lintian" ]; then
    "$lintian" --fail-on error "$deb" >"$work/lintian.log" 2>&1 \
        || { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
fi

dpkg -x "$deb" "$work/root"
usr=$work/root/usr
[ -f "$usr/share/doc/lumenaro/copyright" ] || fail "no copyright file"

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

# --- Icons: every size the theme asks for, at that size -----------------------
icon=$(desktop_key Icon)
for size in 16 24 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || fail "no $size-pixel icon $icon.png"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
done
# Whole-number nearest-neighbour scaling keeps the pixel art: no colour that
# the drawing lacks, and the large icons shrink back to the 32-pixel one.
icon_png() { echo "$usr/share/icons/hicolor/$1x$1/apps/$icon.png"; }
colours=$(identify -format %k "$(icon_png 32)")
for size in 16 24 48 64 128 256; do
    [ "$(identify -format %k "$(icon_png $size)")" = "$colours" ] \
        || fail "the $size-pixel icon has colours the drawing does not have"
done
for size in 64 128 256; do
    convert "$(icon_png $size)" -sample 32x32 "PNG32:$work/shrunk.png"
    compare -metric AE "$work/shrunk.png" "$(icon_png 32)" null: 2>/dev/null \
        || fail "the $size-pixel icon is not the 32-pixel one scaled up"
done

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
echo "package test passed: $(basename "$deb") installs, validates and runs from $work/root"
