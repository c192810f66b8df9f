#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Every tracked source file names its licence in an SPDX line near its top.
# Usage: license_check.sh SOURCE-DIR. Exits 77 (skipped) outside a git checkout.
set -eu
cd "$1"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout"; exit 77; }
unmarked=$(git ls-files '*.cpp' '*.h' '*.py' '*.sh' '*.cmake' '*CMakeLists.txt' |
  while IFS= read -r file; do
    [ -e "$file" ] || continue  # deleted, not yet committed
    head -n 5 "$file" | grep -q 'SPDX-License-Identifier: GPL-2\.0-or-later$' || echo "$file"
  done)
[ -z "$unmarked" ] && exit 0
echo "no 'SPDX-License-Identifier: GPL-2.0-or-later' line in the first 5 lines of:"
echo "$unmarked"
exit 1
