#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Puts the licence line at the top of every tracked source file that lacks one (after a
shebang line, where there is one)."""
import subprocess

LINE = "SPDX-License-Identifier: GPL-2.0-or-later"
PATTERNS = ["*.cpp", "*.h", "*.py", "*.sh", "*.cmake", "*CMakeLists.txt"]

files = subprocess.run(["git", "ls-files", *PATTERNS], capture_output=True, text=True,
                       check=True).stdout.split()
for path in files:
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if LINE in "".join(text.splitlines(True)[:5]):
        continue
    comment = "// " if path.endswith((".cpp", ".h")) else "# "
    lines = text.splitlines(True)
    at = 1 if lines and lines[0].startswith("#!") else 0
    lines.insert(at, comment + LINE + "\n")
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(lines))
    print(path)
