#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# An install under DESTDIR and a prefix lands there only, and uninstall.sh takes all of
# it away again. Usage: install_test.sh BUILD-DIR SOURCE-DIR
set -eu
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A component of its own keeps the manifest of a real `make install` as it is.
DESTDIR="$scratch/root" cmake --install "$build" --prefix /opt/appgen-test \
  --component Unspecified >/dev/null
manifest="$build/install_manifest_Unspecified.txt"
stray=$(cd "$scratch/root" && find . ! -type d | grep -v '^\./opt/appgen-test/' || true)
[ -z "$stray" ] || { echo "installed outside the prefix: $stray"; exit 1; }
for file in bin/appgen share/man/man1/appgen.1 share/applications/appgen.desktop \
            share/icons/hicolor/48x48/apps/appgen.png share/doc/appgen/README.md; do
  [ -f "$scratch/root/opt/appgen-test/$file" ] || { echo "not installed: $file"; exit 1; }
done
DESTDIR="$scratch/root" sh "$source/scripts/uninstall.sh" "$manifest" >/dev/null
left=$(cd "$scratch/root" && find . ! -type d)
[ -z "$left" ] || { echo "left after uninstall: $left"; exit 1; }
[ ! -e "$scratch/root/opt/appgen-test/share/doc/appgen" ] || { echo "doc directory left"; exit 1; }
