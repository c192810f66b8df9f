#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets with clang and runs each one: first over its kept
# regression inputs, then for a while on new input. `fuzz.sh short` (part of make test)
# or `fuzz.sh long`.
set -eu
mode=${1:-short}
case "$mode" in
  short) seconds=${FUZZ_SECONDS:-10} ;;
  long) seconds=${FUZZ_SECONDS:-600} ;;
  *) echo "usage: $0 short|long" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
[ -f "$build/build.ninja" ] || CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAPPGEN_FUZZ=ON -DAPPGEN_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzzers
status=0
for target in "$build"/*_fuzz; do
  name=$(basename "$target")
  regressions="$root/fuzz/regressions/$name"
  corpus="$build/corpus/$name"
  crashes="$build/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  [ -d "$root/fuzz/corpus/$name" ] && cp -n "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "fuzz: $name: regression inputs"
    "$target" "$regressions"/* >"$build/$name.regressions.log" 2>&1 || {
      echo "fuzz: $name: a regression input fails, see $build/$name.regressions.log"; status=1; }
  fi
  echo "fuzz: $name: ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$crashes/" "$corpus" >"$build/$name.log" 2>&1; then
    echo "fuzz: $name: FAILED; the input is in $crashes (keep it in fuzz/regressions/$name/)"
    tail -30 "$build/$name.log"
    status=1
  fi
done
[ $status -eq 0 ] && echo "fuzz: all targets passed"
exit $status
