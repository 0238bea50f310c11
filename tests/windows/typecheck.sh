#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Compiles the program's sources as Windows code, without linking: MinGW-w64
# with _WIN32 set, so every #ifdef Q_OS_WIN branch and every *_win.cpp file
# is parsed and type-checked, and a POSIX call left outside *_posix.cpp
# fails. It needs no Qt for Windows: Qt's own headers from this machine stand
# in for it (the API is the same; what Qt's build configured for Linux is
# not), and so do the JPEG, GIF and PNG headers. The Windows pass of
# scripts/test builds and runs the program itself, against Qt for Windows.
#
#   typecheck.sh compiler source-dir build-dir qt-include-dir...
set -euo pipefail

compiler=$1 source=$2 build=$3
shift 3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumenaro-wincheck.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Only the library headers themselves: the rest of /usr/include is Linux's.
for header in jpeglib.h jmorecfg.h jerror.h gif_lib.h png.h pngconf.h pnglibconf.h; do
    cp "/usr/include/$header" "$scratch/"
done
cp "$(find /usr/include -name jconfig.h -print -quit)" "$scratch/"

includes=(-I"$source/src" -I"$source/assets" -I"$build/src/lumenarocore_autogen/include" -I"$scratch")
for dir in "$@"; do
    includes+=(-I"$dir")
done

# MinGW-w64 carries some POSIX headers of its own (dirent.h, unistd.h), so
# those are looked for by name too.
if grep -nE '^\s*#\s*include\s*<(unistd|dirent|fcntl|pwd|grp|poll|termios|dlfcn|sys/[a-z]+)\.h>' \
        -r "$source/src" "$source/main.cpp" --include='*.cpp' --include='*.h' | grep -v '_posix\.cpp:'; then
    echo "FAIL: POSIX headers outside *_posix.cpp"
    exit 1
fi

# One compiler per core; each prints FAIL and its messages for its file.
check_one() {
    # Qt's headers were configured for Linux, so their own export attributes
    # do not match a Windows compiler's; that is theirs, not ours.
    "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -Wno-attributes \
        -DQT_NO_KEYWORDS '-DLUMENARO_VERSION_TEXT="2.00"' '-DLUMENARO_APP_ID="check"' \
        "${includes[@]}" "$1" || { echo "FAIL $1"; return 1; }
}
export -f check_one
export compiler
export includes_text="${includes[*]}"

if find "$source/src" "$source/main.cpp" -name '*.cpp' ! -name '*_posix.cpp' -print0 | sort -z |
        xargs -0 -n 1 -P "$(nproc)" bash -c 'includes=($includes_text); check_one "$0"'; then
    echo "every source compiles as Windows code"
else
    exit 1
fi
