#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs every one of them for SECONDS (default 60), all at once, each from its
# committed seeds in tests/fuzz/corpus/NAME/ into a working corpus of its own under build-fuzz/.
# Fails when any target finds a crash, a leak, undefined behaviour, a timeout or running out of
# memory; what it found is kept in build-fuzz/findings/ and its log in build-fuzz/logs/.
#
#   scripts/fuzz.sh [SECONDS] [NAME...]     (QUORIX_FUZZ_JOBS: how many run at once; default all)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
root=$PWD
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_FUZZ=ON >/dev/null
cmake --build "$build" -j "${QUORIX_BUILD_JOBS:-8}" >/dev/null

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in tests/fuzz/*_fuzz.cpp; do
    n=$(basename "$f" _fuzz.cpp)
    names+=("$n")
  done
fi
mkdir -p "$build/findings" "$build/logs" "$build/corpus"
jobs=${QUORIX_FUZZ_JOBS:-${#names[@]}}

# Playback replays the events of real runs in a game folder with the game's data files, which
# only the game's own build (build/, or QUORIX_FUZZ_GAME) stages: its game-script records the runs
# of tests/fuzz/playback_runs/ in a copy of that folder, and the target starts from their events.
prepare_playback() {
  local stage=${QUORIX_FUZZ_GAME:-$root/build/stage}
  if [ ! -x "$stage/game-script" ]; then
    echo "fuzz: playback needs a built game folder ($stage): build the game first, or set QUORIX_FUZZ_GAME" >&2
    return 1
  fi
  rm -rf "$build/playback"
  mkdir -p "$build/playback/journals"
  cp -a "$stage" "$build/playback/game"
  rm -rf "$build/playback/game/replays"
  for script in "$root"/tests/fuzz/playback_runs/*.txt; do
    (cd "$build/playback/game" && ./game-script --record "$build/playback/journals/$(basename "$script" .txt).qrj" \
      "$script") >/dev/null 2>&1 || { echo "fuzz: recording $script failed" >&2; return 1; }
  done
  export QUORIX_FUZZ_GAME=$build/playback/game QUORIX_FUZZ_SEED_JOURNALS=$build/playback/journals \
    QUORIX_FUZZ_SEED_EVENTS=$build/corpus/playback
}

run() {
  local name=$1
  local work=$build/corpus/$name
  mkdir -p "$work" "$build/findings/$name"
  local seeds=()
  [ -d "$root/tests/fuzz/corpus/$name" ] && seeds=("$root/tests/fuzz/corpus/$name")
  # A single input may take at most 10 s and 2 GB; slower or larger is a finding. What the code
  # under test prints (a refusal for every damaged input) is dropped; libFuzzer keeps its own and
  # the sanitizers' reports.
  (cd "$build/findings/$name" && \
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp" \
    "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$build/findings/$name/" \
      "$work" "${seeds[@]}") >"$build/logs/$name.log" 2>&1
}

for name in "${names[@]}"; do
  if [ "$name" = playback ]; then prepare_playback || exit 2; fi
done

failed=()
pids=()
running=0
for name in "${names[@]}"; do
  if [ ! -x "$build/fuzz/${name}_fuzz" ]; then
    echo "fuzz: no target $name" >&2
    exit 2
  fi
  run "$name" &
  pids+=("$!:$name")
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  name=${entry#*:}
  if wait "$pid"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz: $name: $runs runs in ${seconds} s, no finding"
  else
    failed+=("$name")
    echo "fuzz: $name: FINDING (log: build-fuzz/logs/$name.log, input: build-fuzz/findings/$name/)" >&2
    grep -m1 -E 'ERROR: |runtime error|SUMMARY' "$build/logs/$name.log" >&2 || true
  fi
done
[ ${#failed[@]} -eq 0 ]
