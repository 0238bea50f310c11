#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Runs a command beside a share far away:
#
#   withslowshare.sh path/to/nevershare DELAY_MS command [arguments...]
#
# It enters a mount namespace of its own (as root) and mounts there, on a
# /mnt of its own, the tests' file system in its slow mode (nevershare.c):
# /mnt/nas mirrors an empty folder of the run's own, answering every
# request DELAY_MS milliseconds after it came. The command finds the share
# in LUMENARO_NAS, the folder it mirrors in LUMENARO_NAS_SOURCE (files put
# there appear on the share), and the requests the share took in
# LUMENARO_NAS_LOG ("READ name offset size").
set -u

share=$(realpath "$1")
delay=$2
shift 2
if [ "${LUMENARO_OWN_MOUNTS:-}" != 1 ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "SKIP: mounting in a mount namespace of its own needs root"
        exit 77
    fi
    LUMENARO_OWN_MOUNTS=1 exec unshare --mount --propagation private -- "$0" "$share" "$delay" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/lumenaro-nas.XXXXXX")
log=$work/requests.log
mkdir "$work/source"
: >"$log"
server= command=

cleanup() {
    [ -n "$command" ] && kill -9 "$command" 2>/dev/null
    [ -n "$server" ] && kill -9 "$server" 2>/dev/null
    wait 2>/dev/null
    umount -l /mnt/nas 2>/dev/null
    umount -l /mnt 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mount -t tmpfs lumenaro-nas /mnt || { echo "FAIL: could not mount a /mnt of the test's own" >&2; exit 1; }
mkdir /mnt/nas
"$share" slow /mnt/nas "$log" "$work/source" "$delay" &
server=$!
for ((i = 0; i < 600; i++)); do
    grep -q " /mnt/nas .* fuse.nevershare " /proc/self/mountinfo && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
grep -q " /mnt/nas .* fuse.nevershare " /proc/self/mountinfo || { echo "FAIL: the slow share did not mount" >&2; exit 1; }

export LUMENARO_NAS=/mnt/nas LUMENARO_NAS_SOURCE=$work/source LUMENARO_NAS_LOG=$log
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$@" &
command=$!
wait "$command"
status=$?
command=
exit "$status"
