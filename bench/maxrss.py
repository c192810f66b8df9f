# SPDX-License-Identifier: GPL-2.0-or-later
"""Runs a command on this terminal and writes its peak resident memory (KiB) and exit code."""
import os
import resource
import subprocess
import sys

result, command = sys.argv[1], sys.argv[2:]
code = subprocess.call(command)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
with open(result + ".tmp", "w") as f:
    f.write(f"{peak} {code}\n")
os.replace(result + ".tmp", result)
