#!/usr/bin/env bash
# Sets the machine up, builds the release program and runs the game in game/.
# Runs under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 8)" --target zarnith
cd game
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ../build/release/zarnith "$@"
else
  exec ../build/release/zarnith "$@"
fi
