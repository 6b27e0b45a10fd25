#!/usr/bin/env bash
# The README's commands that make the sample scene's files again, run in a copy of game/: they
# must reproduce the committed files byte for byte. Usage: tools/check-sample-generators.sh BUILD_DIR
# (the test suite runs it; it needs an X display, as the generators open a hidden GL window).
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/zarnith-generators-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -r "$source/game" "$work/before"
cp -r "$source/game" "$work/game"
(cd "$work/game" && "$build/make_sample_assets" >/dev/null && "$build/make_sample_level" >/dev/null)
# Folders the engine makes when they are missing are empty, and git keeps no empty folder; the
# files the game writes that are not tracked (see .gitignore) are left out.
find "$work/before" "$work/game" -depth -type d -empty -delete
diff -r -x PlayerPref.xml -x imgui.ini -x Archetypes.xml -x ImGUI_Docks.xml -x ImGuiDockLayout.xml \
  -x tags.xml -x StencilCube.mesh -x '*.bad' -x '*.bad.*' -x '*.tmp' -q "$work/before" "$work/game"
echo "the sample generators reproduce game/"
