#!/usr/bin/env bash
# Runs one harness scenario in a JVM of its own with CheckJNI on. Under ASan (RT_JAVA_PRELOAD set) the
# sanitizer runtimes come first and the JVM keeps its own signals and memory; RT_JAVA_ASAN_OPTIONS adds
# options of the scenario's own. Fails on a non-zero
# status, on any CheckJNI warning, and, with RT_JAVA_EXPECT set, on output lacking that text.
set -uo pipefail
java="$1"
shift
if [ -n "${RT_JAVA_PRELOAD:-}" ]; then
  export LD_PRELOAD="$RT_JAVA_PRELOAD"
  export ASAN_OPTIONS="handle_segv=0:detect_leaks=0:allow_user_segv_handler=1:abort_on_error=1${RT_JAVA_ASAN_OPTIONS:+:$RT_JAVA_ASAN_OPTIONS}"
fi
# A light JVM: the scenarios are small and run beside the rest of the suite.
output="$(timeout 60 "$java" -Xcheck:jni -XX:ActiveProcessorCount=1 -XX:+UseSerialGC -XX:TieredStopAtLevel=1 "$@" 2>&1)"
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
  echo "run-java: the JVM ended with status $status"
  exit 1
fi
if grep -q -e "WARNING in native method" -e "FATAL ERROR in native method" <<<"$output"; then
  echo "run-java: CheckJNI reported a misuse"
  exit 1
fi
if [ -n "${RT_JAVA_EXPECT:-}" ] && ! grep -q -F -e "$RT_JAVA_EXPECT" <<<"$output"; then
  echo "run-java: no line with: $RT_JAVA_EXPECT"
  exit 1
fi
