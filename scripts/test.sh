#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the normal build,
# then the AddressSanitizer + UndefinedBehaviorSanitizer build. CTest runs
# under a virtual X server with a screen larger than the default window;
# windowed tests without a display fail rather than skip.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/format.sh --check

jobs="$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Large blocks on huge pages: the software renderer of the windowed runs
# touches hundreds of megabytes of fresh textures and targets at every start,
# and on a virtual machine each 4 KiB page fault is costly. Only where memory
# lands changes; the sanitizer build's own allocator ignores it.
export GLIBC_TUNABLES="glibc.malloc.hugetlb=1"

# Each test binary runs as four CTest entries, each a shard of its tests in
# one process, rather than a process per test: starting one costs more than
# most tests, above all under the sanitizers.
shards="-DTARVANE_TEST_SHARDS=4"

# Line tables only: the full debug information of every optimised object
# costs about half again its compile time, and a failing test's report
# needs no more than file and line. The code generated is the same.
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo "$shards" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
bash tests/support/under-xvfb.sh ctest --test-dir build/release --output-on-failure --parallel "$jobs"

# The sanitizer build compiles with clang: unoptimised and with both
# sanitizers it compiles the test programs about twice as fast as GCC, and
# a second compiler reads the code with other eyes. A tree configured with
# another compiler is started afresh.
if [ -f build/asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-14$' build/asan/CMakeCache.txt; then
  rm -rf build/asan
fi
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DTARVANE_SANITIZE=ON "$shards" \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
bash tests/support/under-xvfb.sh ctest --test-dir build/asan --output-on-failure --parallel "$jobs"
