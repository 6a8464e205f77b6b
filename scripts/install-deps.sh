#!/usr/bin/env bash
# Installs, by Debian package name, what the build and the tests need; only what is missing.
set -euo pipefail
packages=(
  build-essential g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libasio-dev
  libssl-dev openssl libevent-dev uuid-dev
  clang libclang-rt-14-dev
  openjdk-17-jdk-headless
  libx264-dev libavcodec-dev libavutil-dev libspeex-dev libtinyxml-dev
  ffmpeg speex x264 libyuv-dev libenet-dev libcurl4-openssl-dev
  curl python3 python3-cryptography nginx-light apache2 apache2-utils tinyproxy microsocks dante-server
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
