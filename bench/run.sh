#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every benchmark; each prints its figure next to a reference measured in the same run.
set -eu
build=${1:-build}
web_build=${2:-}
echo "== machine: $(uname -m), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "== bytes to the terminal"
"$build/paint_bytes_bench"
if [ -x "$build/music_bench" ]; then
  echo "== music"
  "$build/music_bench"
fi
if [ -x "$build/vga_frame_bench" ]; then
  echo "== pixel frame"
  "$build/vga_frame_bench"
fi
if [ -x "$build/sharp_scaler_bench" ]; then
  echo "== the window's scaler on the CPU"
  "$build/sharp_scaler_bench"
fi
echo "== start and exit"
python3 "$(dirname "$0")/start_exit_bench.py" "$build"
echo "== in a real terminal (tmux)"
python3 "$(dirname "$0")/tmux_bench.py" "$build"
echo "== behind a slow link"
python3 "$(dirname "$0")/link_bench.py" "$build"
echo "== in a window (Xvfb)"
python3 "$(dirname "$0")/window_bench.py" "$build"
if [ -n "$web_build" ]; then
  echo "== in a browser (headless Chromium)"
  python3 "$(dirname "$0")/web_bench.py" "$build" "$web_build"
fi
