#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Usage: scripts/require.sh demo|test|all
# Checks that the Debian packages listed in scripts/packages for that command
# are installed.  Missing ones are installed with apt-get when running as
# root; otherwise they are named, with the command that installs them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
want=${1:?usage: require.sh demo|test|all}

missing=()
while read -r package probe uses; do
    case "$package" in ''|'#'*) continue ;; esac
    [ "$want" = all ] || [[ " $uses " == *" $want "* ]] || continue
    if [[ "$probe" == /* ]]; then
        [ -e "$probe" ] && continue
    else
        command -v "$probe" >/dev/null 2>&1 && continue
    fi
    missing+=("$package")
done < "$here/packages"

[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing missing Debian packages: ${missing[*]}"
    # Packages of another architecture (name:arch) need it added first.
    for package in "${missing[@]}"; do
        [[ "$package" == *:* ]] && dpkg --add-architecture "${package##*:}"
    done
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
    exit 0
fi
echo "missing Debian packages: ${missing[*]}" >&2
echo "install them with: sudo apt-get install ${missing[*]}" >&2
exit 1
