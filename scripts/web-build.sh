#!/usr/bin/env bash
# Builds the game for the page: the native build first, then the WebAssembly build with Debian's
# emscripten into WEB_BUILD_DIR/web (quorix.js, quorix.wasm, quorix.data and the pages), which
# quorix-scores serves (--web, or a web/ folder in its game folder).
# The page's game folder is a copy of the native one, started once by game-script as a player's
# first start would (the title pictures converted from JPEG, which the page cannot do), and the
# fonts the native FreeType makes on that start are written out for the page, which has none.
#   scripts/web-build.sh [NATIVE_BUILD_DIR] [WEB_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
web=${2:-build-web}
jobs=$(nproc)
for tool in emcmake node; do
  if ! command -v "$tool" >/dev/null; then
    echo "web-build.sh: no $tool on this machine (scripts/setup.sh installs Debian's emscripten and nodejs)" >&2
    exit 1
  fi
done
# Debian's emscripten finds its acorn only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if [ ! -x "$native/stage/game-script" ]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$native" -j "$jobs"
fi
mkdir -p "$web"
web=$(cd "$web" && pwd)
rm -rf "$web/game" "$web/fonts.bin.new"
mkdir -p "$web/game"
cp -R "$native/stage/data" "$native/stage/config.ini" "$web/game/"
printf 'wait 500\nkey press F12\nwait 500\n' |
  QUORIX_FONT_DATA="$web/fonts.bin.new" "$native/stage/game-script" --dir "$web/game" - >/dev/null
mv "$web/fonts.bin.new" "$web/fonts.bin"
# The converter and the JPEGs it read have done their part. The music's recordings are not part of
# the program's data: the page fetches each when the game first plays it.
rm -f "$web/game/data/conv" "$web/game/data/"*.jpg
rm -rf "$web/music" "$web/sounds"
if [ -d "$web/game/data/music" ]; then mv "$web/game/data/music" "$web/music"; fi
# Nor are the sound effects part of what the first picture waits for: they come in a pack after it.
mkdir -p "$web/sounds"
mv "$web/game/data/"*.wav "$web/sounds/"
# The portable wasm32 build (scripts/portable-build.sh) with the page's program beside game-script.
sources=$PWD/build-sources
scripts/fetch-source.sh libzstd "$sources" >/dev/null
options=(-DCMAKE_BUILD_TYPE=Release -DQUORIX_PORTABLE=ON -DQUORIX_WEB=ON -DQUORIX_ZSTD_SOURCE="$sources/libzstd"
  -DQUORIX_WERROR=ON -DQUORIX_WEB_STAGE="$web/game")
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
emcmake cmake -S . -B "$web" "${options[@]}" >/dev/null
cmake --build "$web" -j "$jobs" --target quorix
