#!/usr/bin/env bash
# Starts windowed runs all at once, as CTest does: each must get a server of
# its own, alive while it runs, on a display no other run holds.
set -uo pipefail
here="$(dirname "$0")"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
runs=16
pids=()
for i in $(seq 1 "$runs"); do
  bash "$here/under-xvfb.sh" sh -c \
    'test -S "/tmp/.X11-unix/X${DISPLAY#:}" && echo "$DISPLAY" && sleep 1' >"$out/$i" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "run $((i + 1)) failed:" && cat "$out/$((i + 1))"
    failed=1
  fi
done
displays="$(cat "$out"/* | grep -c '^:')"
distinct="$(cat "$out"/* | grep '^:' | sort -u | wc -l)"
if [ "$displays" != "$runs" ] || [ "$distinct" != "$runs" ]; then
  echo "$runs runs saw $displays displays, $distinct of them distinct"
  failed=1
fi
exit "$failed"
