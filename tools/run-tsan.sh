#!/usr/bin/env bash
# Builds the animation tests with ThreadSanitizer (preset "tsan") and runs them: mesh animators
# pose on the thread pool, and these tests drive them there. Runs under Xvfb when there is no
# display. Usage: tools/run-tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 8)
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target test_animation -j "$jobs"
run=(env TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" build/tsan/test_animation)
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"
else
  "${run[@]}"
fi
