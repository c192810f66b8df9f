#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every benchmark; each prints its figure next to a reference measured in the same run.
set -eu
build=${1:-build}
web_build=${2:-}
here=$(dirname "$0")
# The figures each benchmark notes for the closing table, in a directory of our own.
notes=$(mktemp -d)
trap 'rm -rf "$notes"' EXIT
export BENCH_SUMMARY="$notes/figures.tsv"
: >"$BENCH_SUMMARY"
echo "== machine: $(uname -m), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "== bytes to the terminal"
"$build/paint_bytes_bench"
if [ -x "$build/music_bench" ]; then
  echo "== music"
  "$build/music_bench"
fi
if [ -x "$build/vga_frame_bench" ]; then
  echo "== pixel frame"
  "$build/vga_frame_bench" --benchmark_out="$notes/frame.json" --benchmark_out_format=json
fi
if [ -x "$build/sharp_scaler_bench" ]; then
  echo "== the window's scaler on the CPU"
  "$build/sharp_scaler_bench" --benchmark_out="$notes/scaler.json" --benchmark_out_format=json
fi
echo "== start and exit"
python3 "$here/start_exit_bench.py" "$build"
echo "== in a real terminal (tmux)"
python3 "$here/tmux_bench.py" "$build"
echo "== behind a slow link"
python3 "$here/link_bench.py" "$build"
echo "== in a window (Xvfb)"
python3 "$here/window_bench.py" "$build"
if [ -n "$web_build" ]; then
  echo "== in a browser (headless Chromium)"
  python3 "$here/web_bench.py" "$build" "$web_build"
fi
echo "== the floors, from this run"
python3 "$here/bench_summary.py" "$BENCH_SUMMARY" "$notes/scaler.json" "$notes/frame.json"
