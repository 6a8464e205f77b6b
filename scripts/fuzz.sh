#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan+UBSan) into build/fuzz and runs each over a copy of its
# seed corpus for a bounded number of inputs (RT_FUZZ_RUNS, default 20000) and at most RT_FUZZ_SECONDS
# (default 600: a decoder target that breeds large pictures slows to a few inputs a second); a crash
# fails the script.
# The targets run side by side (RT_JOBS at a time, default: all cores), each into a log of its own
# under build/fuzz/logs; the log of every target that failed is shown at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${RT_FUZZ_RUNS:-20000}"
max_seconds="${RT_FUZZ_SECONDS:-600}"
jobs="${RT_JOBS:-$(nproc)}"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DRT_SANITIZE=fuzzer
cmake --build build/fuzz -j"$jobs"
logs="build/fuzz/logs"
rm -rf "$logs"
mkdir -p "$logs"

# One target over a copy of its seeds; its log lines go to a home of its own, removed afterwards.
run_target() {
  local name="$1" corpus home seeds="fuzz/corpus/${1%_fuzz}" status=0
  corpus="$(mktemp -d)"
  home="$(mktemp -d)"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  QXNOR_RT_HOME="$home/" "build/fuzz/fuzz/$name" -runs="$runs" -max_total_time="$max_seconds" -max_len=4096 -artifact_prefix="$logs/$name-" \
    "$corpus" || status=$?
  rm -rf "$corpus" "$home"
  return "$status"
}

shopt -s nullglob
names=()
for src in fuzz/*_fuzz.cpp; do
  name="$(basename "$src" .cpp)"
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  ( start=$SECONDS; status=0; run_target "$name" > "$logs/$name.log" 2>&1 || status=$?
    echo "$status $((SECONDS - start))" > "$logs/$name.result" ) &
done
wait
failed=0
for name in "${names[@]}"; do
  read -r status seconds < "$logs/$name.result"
  done_runs="$(grep -ao 'Done [0-9]* runs' "$logs/$name.log" | tail -n 1 || true)"
  echo "== $name: ${done_runs:-no run ended}, exit $status, $seconds s"
  if [ "$status" -ne 0 ]; then
    failed=1
    tail -n 60 "$logs/$name.log"
  fi
done
exit "$failed"
