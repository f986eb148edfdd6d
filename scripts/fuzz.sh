#!/usr/bin/env bash
# Builds every fuzz target (tests/fuzz/fuzz_*.cpp) with Debian's clang-14 as
# a libFuzzer program with AddressSanitizer and UndefinedBehaviorSanitizer,
# in build/fuzz, and runs one of them for a while. Not part of CI: the test
# builds replay the seeds instead (fuzz.<target>.Seeds).
#
#   bash scripts/fuzz.sh                    builds them all
#   bash scripts/fuzz.sh TARGET [SECONDS]   builds them, then runs TARGET
#                                           (default 600 s) on one core
#
# The seeds (tests/fuzz/seeds/TARGET/) are only read; what the run learns
# goes to build/fuzz/corpus/TARGET/, and any input that fails to
# build/fuzz/findings/TARGET/. A finding becomes a seed once mended.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh clang-14 libclang-rt-14-dev

build=build/fuzz
targets=()
for source in tests/fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVANE_FUZZ=ON -DTARVANE_WINDOWED=OFF >/dev/null
ninja -C "$build" -j"${JOBS:-4}" "${targets[@]}"

if [ $# -eq 0 ]; then
  exit 0
fi
target=$1
seconds=${2:-600}
if [ ! -x "$build/tests/fuzz/$target" ]; then
  echo "no fuzz target $target (have: ${targets[*]})" >&2
  exit 2
fi
corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
seeds=tests/fuzz/seeds/$target
# A slow input is a finding too: the exports must stay bounded.
exec "$build/tests/fuzz/$target" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=30 \
  -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/"
