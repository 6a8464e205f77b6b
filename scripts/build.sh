#!/usr/bin/env bash
# Installs what is missing and builds the libraries in release mode into build/release. RT_JOBS caps
# parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"${RT_JOBS:-$(nproc)}"
