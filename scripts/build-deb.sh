#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from a clean copy of the tracked files, so the work tree
# (and its build directories) stay untouched.
# Usage: build-deb.sh [OUTPUT-DIR]   (default build-deb; the .deb lands there)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-build-deb}" && cd "${1:-build-deb}" && pwd)
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
source="$out/appgen-${version%-*}"

rm -rf "$source"
mkdir -p "$source"
# Tracked files as they are now in the work tree, committed or not (a file deleted but
# not yet removed from git is left out with a warning).
(cd "$top" && git ls-files -z | tar --null --files-from=- --ignore-failed-read -cf -) |
  tar -xf - -C "$source"

cd "$source"
# The build uses at most eight jobs, like every other build on a shared machine.
DEB_BUILD_OPTIONS="parallel=8 ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b
rm -rf "$source"
ls "$out"/appgen_"$version"_*.deb
