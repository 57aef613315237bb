#!/usr/bin/env bash
# Sets everything up, builds and stages the game folder, and starts the game in it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
cd build/stage
exec ./game
