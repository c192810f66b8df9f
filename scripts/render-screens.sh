#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Renders the screen images (assets/screens/*.bin) to docs/screens/*.png with ansilove.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
command -v ansilove >/dev/null 2>&1 || sh "$root/scripts/install-deps.sh" "$root/tools/screens/packages.txt"
mkdir -p "$root/docs/screens"
for bin in "$root"/assets/screens/*.bin; do
  name=$(basename "$bin" .bin)
  ansilove -q -c 80 -o "$root/docs/screens/$name.png" "$bin"
done
