#!/usr/bin/env bash
# Rewrites every golden file from what the code produces now, then shows what
# changed: run it after a deliberate change and review the diff before committing.
# The windowed tests (under xvfb-run, through CTest) rewrite the renderer's
# reference pictures too (tests/*/references/*.png): open every rewritten
# picture and look at it before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
TARVANE_UPDATE_GOLDEN=1 ctest --test-dir build/release --output-on-failure --parallel "$(nproc)" || true
git status --short -- tests
pictures=$(git status --short -- 'tests/*.png' | awk '{print $2}')
if [ -n "$pictures" ]; then
  echo "Rewritten reference pictures, to be looked at one by one:"
  echo "$pictures"
fi
