#!/usr/bin/env bash
# Installs every Debian package the engine, its tests and its benchmarks need.
# Non-interactive and safe to run again: packages already present are skipped.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  liblua5.3-dev libtinyxml2-dev libimgui-dev libstb-dev libglew-dev libassimp-dev
  libopencv-core-dev libopencv-imgproc-dev libopencv-videoio-dev
  libsdl2-dev libopenal-dev libsndfile1-dev libgl-dev libgl1-mesa-dri
  xvfb xauth fonts-dejavu-core python3
  libgtest-dev libgmock-dev libbenchmark-dev libbullet-dev libglm-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -y -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
