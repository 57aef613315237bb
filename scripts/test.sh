#!/usr/bin/env bash
# Sets everything up, builds the game, its tools and tests, and runs every test:
# the main build, then the core and end-to-end tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer. Both builds treat a compiler warning as an error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

# The headless replay built for other processors (docs/portable.md): the tests replay every
# journal on those too.
scripts/portable-build.sh wasm32
scripts/portable-build.sh arm64
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_WERROR=ON -DQUORIX_PORTABLE_TESTS=ON
cmake --build build -j "$jobs"
# The game in a browser, which tests/web plays in headless Chromium and under node.
scripts/web-build.sh build build-web
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900
# clang-tidy (.clang-tidy) over every source the main build compiles, and the tree formatted as
# .clang-format says.
scripts/lint.sh --tidy build
scripts/lint.sh --format-check

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORIX_HEADLESS_ONLY=ON -DQUORIX_SANITIZE=ON -DQUORIX_WERROR=ON \
  -DQUORIX_BENCH=OFF -DQUORIX_E2E_DATA="$PWD/build/stage/data" \
  -DQUORIX_E2E_TESTDATA="$PWD/build/testdata"
cmake --build build-sanitize -j "$jobs"
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 900

# Every fuzz target for a short while from its seeds, all at once; any finding fails the run.
scripts/fuzz.sh 30
