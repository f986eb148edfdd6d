#!/usr/bin/env bash
# Formats every C++ source with the repository's .clang-format; with --check
# it only lists the files that differ and fails when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -co --exclude-standard -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp')
if [ "${1:-}" = "--check" ]; then
  # clang-format names each file it would change in its warnings.
  bad="$(printf '%s\0' "${files[@]}" |
    xargs -0 -P "$(nproc)" -n 16 clang-format --dry-run 2>&1 |
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)"
  if [ -n "$bad" ]; then
    printf 'Not formatted (run scripts/format.sh):\n' >&2
    printf '  %s\n' $bad >&2
    exit 1
  fi
  exit 0
fi
clang-format -i "${files[@]}"
