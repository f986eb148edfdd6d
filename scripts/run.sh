#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it. Without arguments
# it describes the bundled sample map (the editor window comes in a later
# step); with arguments they go to the program, e.g. --help-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >&2
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
if [ $# -eq 0 ]; then
  set -- --info resources/samples/t-junction.json
fi
exec build/release/bin/tarvane "$@"
