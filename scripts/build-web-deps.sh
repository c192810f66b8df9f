#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libraries of the browser build (SDL2, libopenmpt) for WebAssembly from Debian's
# source packages, once, into a cache outside the build tree. Prints the install prefix.
#
#   scripts/build-web-deps.sh          install what is missing, build when needed
#
# The cache lives in ${APPGEN_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/appgen-web}; a build
# is reused as long as the source package versions and these scripts stay the same. Runs
# that share the cache (two checkouts, a CI beside a developer) take turns under a lock; each
# builds in a work directory of its own and moves the result into place only when complete,
# so a run never sees, nor removes, another's half-made build.
# Sources come through apt with a private deb-src list made from the machine's own entries;
# the machine's apt configuration is only read.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
cache=${APPGEN_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/appgen-web}
jobs=${APPGEN_WEB_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8

sh "$here/install-deps.sh" "$here/packages-web.txt" >&2

# Emitted code that configure checks run must not reach for fetch(); optimised links need
# Debian's acorn.
export NODE_PATH=/usr/share/nodejs
export NODE_OPTIONS=--no-experimental-fetch

mkdir -p "$cache"
# Held until the script ends; the apt lists below are shared too.
exec 9>"$cache/lock"
if ! flock -n 9; then
  echo "build-web-deps: waiting for another run to finish with $cache" >&2
  flock 9
fi

apt_dir="$cache/apt"
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
# The same mirrors and suites as the machine's binary entries, as source entries.
: >"$apt_dir/parts/appgen-src.sources.new"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  sed 's/^Types:.*$/Types: deb-src/' "$f" >>"$apt_dir/parts/appgen-src.sources.new"
  echo >>"$apt_dir/parts/appgen-src.sources.new"
done
: >"$apt_dir/parts/appgen-src.list.new"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f" >>"$apt_dir/parts/appgen-src.list.new"
done
mv "$apt_dir/parts/appgen-src.sources.new" "$apt_dir/parts/appgen-src.sources"
mv "$apt_dir/parts/appgen-src.list.new" "$apt_dir/parts/appgen-src.list"
apt_options() {
  tool=$1
  shift
  "$tool" -q -o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$apt_dir/parts" \
    -o Dir::State::lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o APT::Sandbox::User="$(id -un)" "$@"
}
apt_private() { apt_options apt-get "$@"; }

source_version() {
  apt_options apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1
}
sdl_version=$(source_version libsdl2)
openmpt_version=$(source_version libopenmpt)
if [ -z "$sdl_version" ] || [ -z "$openmpt_version" ]; then
  apt_private update >&2
  sdl_version=$(source_version libsdl2)
  openmpt_version=$(source_version libopenmpt)
fi
[ -n "$sdl_version" ] && [ -n "$openmpt_version" ] || {
  echo "build-web-deps: no source packages for libsdl2/libopenmpt" >&2
  exit 1
}

recipe=$(cat "$0" "$top/web/openmpt/CMakeLists.txt" | sha256sum | cut -c1-12)
key="sdl2-$sdl_version-openmpt-$openmpt_version-emcc-$(emcc -dumpversion)-$recipe"
prefix="$cache/$key/prefix"
# Another checkout's build is kept while it is in use: one not used for this long goes.
keep_days=14
if [ -f "$cache/$key/done" ]; then
  touch "$cache/$key/done"
  echo "$prefix"
  exit 0
fi

# Under the lock nobody else builds: work directories left here were cut short.
rm -rf "$cache"/work.*
work=$(mktemp -d "$cache/work.XXXXXX")
stage="$work/stage"
(
  cd "$work"
  apt_private source --download-only "libsdl2=$sdl_version" "libopenmpt=$openmpt_version" >&2
  dpkg-source -x libsdl2_*.dsc sdl2 >&2
  dpkg-source -x libopenmpt_*.dsc openmpt >&2
)

echo "build-web-deps: building SDL2 $sdl_version for WebAssembly" >&2
# Only what the page uses: the window's own surface (no renderer, no converting blitters,
# no YUV), no joysticks, haptics or sensors. Most of SDL's weight in the page was these.
emcmake cmake -S "$work/sdl2" -B "$work/sdl2-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_RENDER=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
  -DSDL_POWER=OFF -DCMAKE_C_FLAGS=-DSDL_LEAN_AND_MEAN=1 >&2
cmake --build "$work/sdl2-build" -j "$jobs" >&2
# Installed below the stage, every path in it already the prefix's.
DESTDIR="$stage" cmake --install "$work/sdl2-build" >&2

echo "build-web-deps: building libopenmpt $openmpt_version for WebAssembly" >&2
emcmake cmake -S "$top/web/openmpt" -B "$work/openmpt-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DOPENMPT_SOURCE="$work/openmpt" \
  -DOPENMPT_VERSION="${openmpt_version%%-*}" >&2
cmake --build "$work/openmpt-build" -j "$jobs" >&2
DESTDIR="$stage" cmake --install "$work/openmpt-build" >&2

rm -rf "$cache/$key"
mkdir -p "$cache/$key"
mv "$stage$prefix" "$prefix"
rm -rf "$work"
touch "$cache/$key/done"
# Builds for other versions or recipes that no checkout used lately are not needed any more.
for old in "$cache"/sdl2-*; do
  [ "$old" = "$cache/$key" ] && continue
  if [ ! -f "$old/done" ] || [ -n "$(find "$old/done" -mtime +$keep_days)" ]; then
    rm -rf "$old"
  fi
done
echo "$prefix"
