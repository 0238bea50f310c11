#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Runs a command beside two shares that never answer:
#
#   withshares.sh path/to/nevershare command [arguments...]
#
# It enters a mount namespace of its own (as root) and mounts there, on a
# /mnt of its own, two file systems of the tests' own (nevershare.c):
# /mnt/muda, which reads no request at all, and /mnt/lenta, which lists
# foto.jpg and fotos/ but never answers a read of the picture nor a listing
# of the folder. The command finds them in LUMENARO_SILENT_SHARE and
# LUMENARO_SLOW_SHARE, the calls left unanswered in LUMENARO_SHARES_LOG
# ("READ foto.jpg", "READDIR fotos"), and the shares' processes in
# LUMENARO_SHARE_PIDS: ending them ends every call still waiting on them.
#
# A call that a share has taken and never answers is the kernel's until the
# share goes: a process is not reaped before. So once the command's main
# thread has ended, the shares are ended, and then its status is returned.
set -u

share=$(realpath "$1")
shift
if [ "${LUMENARO_OWN_MOUNTS:-}" != 1 ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "SKIP: mounting in a mount namespace of its own needs root"
        exit 77
    fi
    LUMENARO_OWN_MOUNTS=1 exec unshare --mount --propagation private -- "$0" "$share" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/lumenaro-shares.XXXXXX")
log=$work/unanswered.log
: >"$log"
shares=() command=

end_shares() {
    [ ${#shares[@]} -gt 0 ] && kill -9 "${shares[@]}" 2>/dev/null
    shares=()
}
cleanup() {
    [ -n "$command" ] && kill -9 "$command" 2>/dev/null
    end_shares
    wait 2>/dev/null
    umount -l /mnt/lenta /mnt/muda 2>/dev/null
    umount -l /mnt 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mounted() { grep -q " $1 .* fuse.nevershare " /proc/self/mountinfo; }

mount -t tmpfs lumenaro-shares /mnt || { echo "FAIL: could not mount a /mnt of the test's own" >&2; exit 1; }
mkdir /mnt/lenta /mnt/muda
"$share" reads /mnt/lenta "$log" &
shares+=($!)
"$share" silent /mnt/muda "$log" &
shares+=($!)
# The mount table only: nothing here touches /mnt/muda.
for ((i = 0; i < 200; i++)); do
    mounted /mnt/lenta && mounted /mnt/muda && break
    sleep 0.1
done
mounted /mnt/lenta && mounted /mnt/muda || { echo "FAIL: the shares did not mount" >&2; exit 1; }

export LUMENARO_SILENT_SHARE=/mnt/muda LUMENARO_SLOW_SHARE=/mnt/lenta LUMENARO_SHARES_LOG=$log
export LUMENARO_SHARE_PIDS="${shares[*]}"
# A leak check at the end stops every thread to read its memory, and a thread
# stuck in a share cannot be stopped before the share answers: under the
# sanitizers the command would never end.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$@" &
command=$!
# Its main thread's end: the process gone, or left a zombie by threads
# still stuck in a share.
while [ -e "/proc/$command" ] && [ "$(sed 's/^.*) //' "/proc/$command/stat" 2>/dev/null | cut -c1)" != Z ]; do
    sleep 0.1
done
end_shares
wait "$command"
status=$?
command=
exit "$status"
