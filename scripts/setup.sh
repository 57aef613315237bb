#!/usr/bin/env bash
# Installs the Debian packages the game, its tools and its tests need, when any is missing.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libxext-dev libfreetype-dev libfontconfig-dev fonts-liberation
  libfluidsynth-dev fluid-soundfont-gm libvorbis-dev
  libcdio-dev libjpeg62-turbo-dev libgtk-3-dev libcurl4-openssl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libzstd-dev
  libcpp-httplib-dev libboost-dev libsqlite3-dev libpq-dev libssl-dev zlib1g-dev postgresql wrk nginx openssl
  xvfb xdotool x11-utils openbox wmctrl desktop-file-utils imagemagick espeak-ng sox python3
  clang libclang-rt-14-dev clang-format clang-tidy
  xfonts-base debhelper lintian appstream man-db fakeroot
  emscripten nodejs node-acorn qemu-user g++-aarch64-linux-gnu libc6-dev-arm64-cross xz-utils
)
# The game in a browser (scripts/web-build.sh, tests/web): emscripten and its acorn, node, chromium.
packages+=(emscripten node-acorn nodejs chromium)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
