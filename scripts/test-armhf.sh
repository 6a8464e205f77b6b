#!/usr/bin/env bash
# Installs what is missing (with the armhf cross toolchain, qemu-user and the armhf libraries), builds
# for 32-bit ARM (release with assertions) into build/armhf and runs the tests under qemu-arm; the
# Java harness and the benchmarks are the host's; then the installed package is checked with a consumer
# project under qemu-arm. RT_JOBS caps parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh armhf
jobs="${RT_JOBS:-$(nproc)}"
cmake -S . -B build/armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE=-O2 -DCMAKE_CXX_FLAGS_RELEASE=-O2
cmake --build build/armhf -j"$jobs"
# Programs that name no home of their own log under the build directory, not in /tmp.
export QXNOR_RT_HOME="$PWD/build/armhf/home/"
mkdir -p "$QXNOR_RT_HOME"
ctest --test-dir build/armhf --output-on-failure -j"$jobs" -L 'unit|peer' ${CTEST_ARGS:-}
bash scripts/check-package.sh build/armhf
