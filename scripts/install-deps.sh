#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages of the given lists that are not installed yet.
# Usage: install-deps.sh [LIST...]   (default scripts/packages-run.txt, what running needs)
set -eu
here=$(dirname "$0")
list="$here/packages-run.txt"
[ $# -gt 0 ] && list="$*"
missing=""
for pkg in $(grep -hv '^#' $list | sed '/^$/d'); do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $pkg" ;;
  esac
done
[ -z "$missing" ] && exit 0
echo "install-deps: installing Debian packages:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing
