#!/usr/bin/env bash
# Installs a release tree's libraries into a temporary root and moves them elsewhere; checks what each
# exports and needs; then builds and runs a consumer project against the moved tree, once through
# the CMake package and once through pkg-config (under qemu-arm for the armhf tree).
# Usage: scripts/check-package.sh <build dir>   (build/release or build/armhf)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DESTDIR="$work/root" cmake --install "$build" >/dev/null
# This machine has no real voice engine or multimedia tool: the stand-ins go in as their optional component.
DESTDIR="$work/root" cmake --install "$build" --component standins >/dev/null
mv "$work/root$(cache CMAKE_INSTALL_PREFIX)" "$work/moved"
rm -rf "$work/root"
tree="$work/moved"
nm=$(cache CMAKE_NM)
python3 scripts/check-exports.py "$nm" "${nm%nm}readelf" "$tree/$(cache CMAKE_INSTALL_LIBDIR)"
python3 tests/packaging/first_speex_packet.py "$work/packet.bin"
toolchain=$(cache CMAKE_TOOLCHAIN_FILE)
emulator=()
[ -z "$toolchain" ] || emulator=(qemu-arm)
for how in config pkg-config; do
  consumer="$work/consumer-$how"
  cmake -S tests/packaging -B "$consumer" -DRT_CONSUME="$how" -DCMAKE_PREFIX_PATH="$tree" \
    ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$(realpath "$toolchain")"} >"$work/$how.log" 2>&1 &&
    cmake --build "$consumer" >>"$work/$how.log" 2>&1 || { cat "$work/$how.log"; exit 1; }
  echo "consumer through $how:"
  "${emulator[@]}" "$consumer/consumer" "$work/packet.bin"
done
