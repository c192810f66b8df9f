#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks the package that build-deb.sh made: lintian finds nothing, it holds what it
# should, and the program it installs runs: it answers --version and goes from the title
# to the menu and out again in a real terminal.
# Usage: test-deb.sh [DIR]   (default build-deb)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$(cd "${1:-build-deb}" && pwd)
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb="$dir/appgen_${version}_${arch}.deb"
changes="$dir/appgen_${version}_${arch}.changes"

echo "== lintian"
lintian --fail-on error,warning --display-info "$changes"

echo "== contents"
expected="./usr/bin/appgen
./usr/share/applications/appgen.desktop
./usr/share/doc/appgen/README.md.gz
./usr/share/doc/appgen/changelog.Debian.gz
./usr/share/doc/appgen/copyright
./usr/share/icons/hicolor/128x128/apps/appgen.png
./usr/share/icons/hicolor/16x16/apps/appgen.png
./usr/share/icons/hicolor/256x256/apps/appgen.png
./usr/share/icons/hicolor/32x32/apps/appgen.png
./usr/share/icons/hicolor/48x48/apps/appgen.png
./usr/share/icons/hicolor/64x64/apps/appgen.png
./usr/share/icons/hicolor/scalable/apps/appgen.svg
./usr/share/lintian/overrides/appgen
./usr/share/man/man1/appgen.1.gz"
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -tf - | grep -v '/$' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "the package holds other files than expected:"
  printf '%s\n' "$expected" >"$dir/expected.txt"
  printf '%s\n' "$actual" | diff "$dir/expected.txt" - || true
  exit 1
fi

echo "== installed program"
root="$dir/root"
rm -rf "$root"
dpkg -x "$deb" "$root"
answer=$("$root/usr/bin/appgen" --version </dev/null)
upstream=${version%-*}
[ "$answer" = "appgen $upstream" ] || { echo "--version said '$answer'"; exit 1; }
status=0
python3 "$top/tests/e2e/command_line_e2e.py" "$root/usr/bin/appgen" StartAndEnd InfoRequests ||
  status=$?
case $status in
  0) ;;
  77) echo "no tmux: the run in a terminal is skipped" ;;
  *) exit "$status" ;;
esac
rm -rf "$root"
echo "== the package is fine: $deb"
