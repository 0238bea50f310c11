# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts: ensure_packages pkg... installs with apt-get those
# of the Debian packages named that are not installed yet (with sudo when not
# root) and announces them; does nothing when every one is there. Sets
# packages_installed to 1 when it installed something, 0 otherwise.

packages_installed=0

ensure_packages() {
    local missing=() p
    for p in "$@"; do
        if ! dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed; then
            missing+=("$p")
        fi
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}"
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
    packages_installed=1
}
