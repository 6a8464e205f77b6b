#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan+UBSan) into build/fuzz and runs each over a copy of its
# seed corpus for a bounded number of inputs (RT_FUZZ_RUNS, default 20000); a crash fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${RT_FUZZ_RUNS:-20000}"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DRT_SANITIZE=fuzzer
cmake --build build/fuzz -j"$(nproc)"
shopt -s nullglob
for src in fuzz/*_fuzz.cpp; do
  name="$(basename "$src" .cpp)"
  corpus="$(mktemp -d)"
  seeds="fuzz/corpus/${name%_fuzz}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  # The targets' log lines go to a home of their own, removed with the corpus copy.
  home="$(mktemp -d)"
  echo "== $name: $runs runs"
  QXNOR_RT_HOME="$home/" "build/fuzz/fuzz/$name" -runs="$runs" -max_len=4096 "$corpus"
  rm -rf "$corpus" "$home"
done
