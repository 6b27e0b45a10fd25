#!/usr/bin/env bash
# Builds the tests that share data across threads with ThreadSanitizer (preset "tsan") and runs
# them: the animation tests (mesh animators pose on the thread pool), and of the rendering tests
# the culling tasks and the video decoding task. Runs under Xvfb when there is no display.
# Usage: tools/run-tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 8)
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target test_animation test_rendering -j "$jobs"
run() {
  local cmd=(env TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "$@")
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1920x1080x24" "${cmd[@]}"
  else
    "${cmd[@]}"
  fi
}
run build/tsan/test_animation
run build/tsan/test_rendering --gtest_filter='CullingTest.*:VideoPlayerTest.*'
