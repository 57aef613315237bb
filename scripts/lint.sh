#!/usr/bin/env bash
# The tree's checks beyond the compiler:
#   scripts/lint.sh                   every check below (the format check included)
#   scripts/lint.sh --layers          includes against the layers of docs/architecture.md
#   scripts/lint.sh --tidy [BUILD]    clang-tidy (.clang-tidy) over every source the build compiles;
#                                     BUILD is a configured build folder (default: build)
#   scripts/lint.sh --format-check    files that clang-format (.clang-format) would change
#   scripts/lint.sh --format          reformats every file of the tree in place
# Exits nonzero when a check finds anything.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

# The C and C++ files of the tree that are ours to format (not generated, not fuzz seeds).
sources() { git ls-files -- '*.c' '*.cpp' '*.h' | grep -v '^tests/fuzz/corpus/'; }

layers() { python3 scripts/check_layers.py; }

tidy() {
  local build=${1:-build}
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "lint: no $build/compile_commands.json; configure the build first (cmake -S . -B $build)" >&2
    return 2
  fi
  # Generated sources (in the build folder) and the include probes, which are meant not to compile,
  # are left out; headers are checked through their users.
  run-clang-tidy -p "$build" -j "$jobs" -quiet "^$root/(?!build|tests/layering/probe/)[^/]+/" > "$build/clang-tidy.log" 2>&1 || {
    grep -E 'warning:|error:' "$build/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2
    echo "lint: clang-tidy found the above (full output in $build/clang-tidy.log)" >&2
    return 1
  }
  echo "clang-tidy: clean"
}

format_check() {
  local changed=()
  while read -r file; do
    clang-format --style=file --dry-run --Werror "$file" > /dev/null 2>&1 || changed+=("$file")
  done < <(sources)
  if [ ${#changed[@]} -gt 0 ]; then
    printf '%s\n' "${changed[@]}" >&2
    echo "lint: ${#changed[@]} file(s) not in the .clang-format style (scripts/lint.sh --format fixes them)" >&2
    return 1
  fi
  echo "clang-format: clean"
}

format() { sources | xargs -r -P "$jobs" -n 16 clang-format --style=file -i; }

case "${1:-all}" in
  --layers) layers ;;
  --tidy) tidy "${2:-build}" ;;
  --format-check) format_check ;;
  --format) format ;;
  all)
    status=0
    layers || status=1
    tidy build || status=1
    format_check || status=1
    exit $status
    ;;
  *) sed -n '2,9p' "$0" >&2; exit 2 ;;
esac
