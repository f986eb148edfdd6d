#!/usr/bin/env bash
# Runs a command under a virtual X server of its own. The server takes the
# first free display itself (-displayfd): many runs started at once never
# pick the same number, as xvfb-run -a's probing of lock files can.
set -uo pipefail
dir="$(mktemp -d)"
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
display=""
read -r display <"$dir/display"
if [ -z "$display" ]; then
  echo "the virtual X server did not start:" >&2
  cat "$dir/log" >&2
  wait "$server"
  rm -rf "$dir"
  exit 1
fi
DISPLAY=":$display" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit "$status"
