#!/usr/bin/env bash
# portable-build.sh wasm32|arm64 [BUILD_FOLDER] [CMAKE_OPTION...]: builds the headless core and
# game-script for another processor, linking no system library:
#   wasm32  WebAssembly through Debian's emscripten (build-wasm32/; programs run under node)
#   arm64   64-bit Arm Linux through Debian's cross compiler (build-arm64/; run under qemu-aarch64)
# Zstandard comes from Debian's source package, fetched once into build-sources/. Options after
# the folder go to CMake as they are (the browser build adds its own).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: portable-build.sh wasm32|arm64 [BUILD_FOLDER] [CMAKE_OPTION...]}
shift
build=build-$target
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
  build=$1
  shift
fi
sources=$PWD/build-sources
scripts/fetch-source.sh libzstd "$sources"
options=(-DCMAKE_BUILD_TYPE=Release -DQUORIX_PORTABLE=ON -DQUORIX_ZSTD_SOURCE="$sources/libzstd"
  -DQUORIX_WERROR=ON)
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
jobs=${QUORIX_JOBS:-$(nproc)}
case $target in
  wasm32)
    for tool in emcmake emcc node; do
      command -v $tool >/dev/null || { echo "portable-build.sh: no $tool (scripts/setup.sh installs emscripten and nodejs)" >&2; exit 1; }
    done
    # Debian's emscripten finds its acorn only through NODE_PATH.
    export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
    emcmake cmake -S . -B "$build" "${options[@]}" "$@"
    ;;
  arm64)
    command -v aarch64-linux-gnu-g++ >/dev/null ||
      { echo "portable-build.sh: no aarch64-linux-gnu-g++ (scripts/setup.sh installs g++-aarch64-linux-gnu)" >&2; exit 1; }
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" "${options[@]}" "$@"
    ;;
  *)
    echo "portable-build.sh: unknown processor $target (wasm32 or arm64)" >&2
    exit 2
    ;;
esac
cmake --build "$build" -j "$jobs" --target game-script
