#!/usr/bin/env bash
# Installs, by Debian package name, what the build and the tests need; only what is missing.
# With the argument `armhf` it adds the armhf architecture, the cross toolchain, qemu-user and the
# armhf development packages of every library dependency (host tools stay amd64).
set -euo pipefail
packages=(
  build-essential g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libasio-dev
  libssl-dev openssl libevent-dev uuid-dev
  clang libclang-rt-14-dev
  openjdk-17-jdk-headless
  libx264-dev libavcodec-dev libavutil-dev libspeex-dev libtinyxml-dev
  ffmpeg speex sox x264 libyuv-dev libenet-dev libcurl4-openssl-dev libogg-dev
  curl python3 python3-cryptography nginx-light apache2 apache2-utils tinyproxy microsocks dante-server
)
armhf_packages=(
  crossbuild-essential-armhf qemu-user
  libgtest-dev:armhf libgmock-dev:armhf libssl-dev:armhf uuid-dev:armhf
  libx264-dev:armhf libavcodec-dev:armhf libavutil-dev:armhf libspeex-dev:armhf libtinyxml-dev:armhf
  libogg-dev:armhf libyuv-dev:armhf
)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ "${1:-}" = armhf ]; then
  if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    $SUDO dpkg --add-architecture armhf
  fi
  packages+=("${armhf_packages[@]}")
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  # Several builds may share a machine: wait for another install rather than fail.
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi
