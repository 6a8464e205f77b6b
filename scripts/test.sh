#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# RT_SANITIZE=thread builds with ThreadSanitizer instead (into build/tsan). Then the fuzz targets run
# for a bounded number of inputs (scripts/fuzz.sh). RT_JOBS caps build and test parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
sanitize="${RT_SANITIZE:-address}"
dir="build/${sanitize/address/asan}"
dir="${dir/thread/tsan}"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DRT_SANITIZE="$sanitize"
jobs="${RT_JOBS:-$(nproc)}"
cmake --build "$dir" -j"$jobs"
# Programs that name no home of their own log under the build directory, not in /tmp.
export QXNOR_RT_HOME="$PWD/$dir/home/"
mkdir -p "$QXNOR_RT_HOME"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export TSAN_OPTIONS="halt_on_error=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
ctest --test-dir "$dir" --output-on-failure -j"$jobs" ${CTEST_ARGS:-}
if [ "$sanitize" = "address" ]; then bash scripts/fuzz.sh; fi
