#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Removes what `cmake --install` put in place, as its manifest lists it, and the
# program's own directories once they are empty. The manifest leaves DESTDIR out: give
# the same DESTDIR as to the install.
# Usage: [DESTDIR=...] uninstall.sh MANIFEST
set -eu
manifest=$1
[ -f "$manifest" ] || { echo "uninstall: $manifest not found: nothing was installed"; exit 1; }
while IFS= read -r file || [ -n "$file" ]; do  # the last line has no line end
  [ -n "$file" ] || continue
  file="${DESTDIR:-}$file"
  if [ -e "$file" ] || [ -L "$file" ]; then
    rm -f "$file" && echo "removed $file"
  fi
  # share/doc/appgen and the like: ours alone. Shared directories stay.
  dir=$(dirname "$file")
  case "$dir" in
    */appgen) rmdir "$dir" 2>/dev/null || true ;;
  esac
done <"$manifest"
rm -f "$manifest"
