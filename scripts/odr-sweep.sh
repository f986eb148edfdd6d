#!/usr/bin/env bash
# Writes every map of the OpenDRIVE sweep (both samples, the public networks,
# the OpenStreetMap extracts of python-osmnx-doc, generated maps and seeded
# roundabouts, junctions and lane splits, each also mirrored to left-hand
# traffic, the seeded ones also as their driving-side swap) at OpenDRIVE
# 1.6, 1.7 and 1.8, judges each file with the tests' own reader and the deep
# validation and prints one line per file: lane gaps at links, lane borders
# running backwards, lanes driven against the map's way, nodes whose
# junctions differ from the map's, what differs from the right-hand
# original, coordinates that are not finite and errors of the deep check;
# then the figures of each family. A failing file is named and the rest go
# on.
#
#     scripts/odr-sweep.sh [build folder]     (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
binary="$build/tests/opendrive/tarvane_opendrive_tests"
if [ ! -x "$binary" ]; then
  echo "no $binary: build the target tarvane_opendrive_tests first" >&2
  exit 2
fi
TARVANE_ODR_SWEEP=1 "$binary" --gtest_filter='OdrSweep.Whole' --gtest_brief=1
