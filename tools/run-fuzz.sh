#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, preset "fuzz") and runs each for a bounded time, all at once,
# each in a private temporary directory. Inputs that crash a target are kept in fuzz/crashes/ and
# every file in fuzz/regressions/<target>/ is replayed first. Usage: tools/run-fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 8)"
mkdir -p fuzz/crashes
pids=()
names=()
for bin in build/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=${bin##*/fuzz_}
  work=$(mktemp -d)
  corpus="$work/corpus"
  mkdir -p "$corpus"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  (
    cd "$work"
    if [ -d "$root/fuzz/regressions/$name" ] && [ -n "$(ls -A "$root/fuzz/regressions/$name")" ]; then
      "$root/$bin" "$root/fuzz/regressions/$name"/* >"$work/regressions.log" 2>&1 || { cat "$work/regressions.log"; exit 1; }
    fi
    "$root/$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$root/fuzz/crashes/$name-" "$corpus" >"$work/fuzz.log" 2>&1 || { tail -50 "$work/fuzz.log"; exit 1; }
    tail -1 "$work/fuzz.log"
  ) &
  pids+=($!)
  names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then echo "fuzz ${names[$i]}: no crash"; else echo "fuzz ${names[$i]}: FAILED"; status=1; fi
done
exit $status
