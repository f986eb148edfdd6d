#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it. Without arguments
# it opens the editor on the bundled sample map; without a display it says so
# and describes the sample instead. With arguments they go to the program,
# e.g. --help-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >&2
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
sample=resources/samples/t-junction.json
if [ $# -eq 0 ]; then
  if [ -n "${DISPLAY:-}" ]; then
    set -- "$sample"
  else
    {
      echo "The editor window needs a display: run this on a desktop, or under a virtual"
      echo "one with: xvfb-run -a bash scripts/run.sh"
      echo "The windowless commands work anywhere: build/release/bin/tarvane --help-cli lists them."
      echo "Here is what the program reads from the sample map:"
    } >&2
    set -- --info "$sample"
  fi
fi
exec build/release/bin/tarvane "$@"
