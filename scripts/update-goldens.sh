#!/usr/bin/env bash
# Rewrites every golden file from what the code produces now, then shows what
# changed: run it after a deliberate change and review the diff before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
TARVANE_UPDATE_GOLDEN=1 ctest --test-dir build/release --output-on-failure --parallel "$(nproc)" || true
git status --short -- tests
