#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The Windows program as a Windows user gets it, under Wine on the X display
# the test was given (scripts/lib/owndisplay.sh), driven with real input by
# wine.py:
#
#   run-wine.sh Lumenaro2.0-windows-x86_64.zip [screen-on-failure.png]
#
# The zip is unpacked into C:\ of a Wine prefix of this run's own. The
# pictures are in C:\fotos, where the program starts; D: is a removable
# drive (a memory card), where Windows keeps no Recycle Bin; M: is a drive
# letter with nothing behind it, a drive without its disk. The Windows explorer that the program opens its help
# page with is a stand-in (standin.c) that notes how it was started.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
zip=$(realpath "$1")
shot=$(realpath -m "${2:-wine-failure.png}")

for tool in wine wineboot wineserver x86_64-w64-mingw32-gcc-posix xdotool xprop xwininfo import convert xclip; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumenaro-wine.XXXXXX")
source "$here/../../scripts/lib/wineprefix.sh"
finish() {
    wineprefix_end
    rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT TERM

# The desktop's trash, where Wine's Recycle Bin keeps what it is given.
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/.local/share
mkdir -p "$XDG_DATA_HOME"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP

wineprefix_make
drive_c=$WINEPREFIX/drive_c
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$drive_c"
chmod +x "$drive_c"/Lumenaro2.0/*.exe

x86_64-w64-mingw32-gcc-posix -O1 -Wall -o "$scratch/standin.exe" "$here/standin.c"
cp "$scratch/standin.exe" "$drive_c/windows/explorer.exe"
export LUMENARO_LAUNCHED="Z:${scratch//\//\\}\\launched.txt"

mkdir -p "$drive_c/fotos/otra"
convert -size 320x240 'xc:rgb(40,60,200)' -quality 95 "$drive_c/fotos/azul.jpg"
convert -size 320x240 'xc:rgb(200,30,30)' "BMP3:$drive_c/fotos/rojo.bmp"
convert -size 320x240 'xc:rgb(30,170,60)' "$drive_c/fotos/verde.gif"
convert -size 320x240 'xc:rgb(220,200,40)' "BMP3:$drive_c/fotos/otra/amarillo.bmp"
card=$scratch/tarjeta
mkdir "$card"
convert -size 320x240 'xc:rgb(130,40,170)' "BMP3:$card/morado.bmp"
ln -s "$card" "$WINEPREFIX/dosdevices/d:"
wine reg add 'HKLM\Software\Wine\Drives' /v d: /d floppy /f >/dev/null
ln -s "$scratch/no-disk" "$WINEPREFIX/dosdevices/m:"
wineserver -w

python3 "$here/wine.py" "$drive_c" "$card" "$scratch/launched.txt" "$shot"
