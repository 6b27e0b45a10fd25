#!/usr/bin/env bash
# Sets the machine up, builds and runs every test. Usage: tools/run-tests.sh [preset ...]
# (presets: release, debug, asan; default release). Runs under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(release)
jobs=$(nproc 2>/dev/null || echo 8)
for preset in "${presets[@]}"; do
  echo "=== ${preset}: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== ${preset}: test"
  # A failed test runs again, up to three times in all: LeakSanitizer's stop-the-world at exit
  # fails now and then ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal error")
  # in programs whose GL driver keeps many threads. A real failure fails every time.
  run=(ctest --preset "$preset" -j "$jobs" --repeat until-pass:3)
  # Under ASan the software GL driver draws on the calling thread (LP_NUM_THREADS=0) instead of
  # keeping a thread per core: with fifteen drawing tests at once, the stop-the-world above failed
  # in 8 of 60 runs with four driver threads (and in about one in five with one per core), in none
  # of 60 with none.
  if [ "$preset" = asan ]; then run=(env LP_NUM_THREADS=0 "${run[@]}"); fi
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"
  else
    "${run[@]}"
  fi
done
