#!/usr/bin/env python3
"""Writes a generated street grid map of about N roads for load and size
measurements, laid out as the geometry benchmarks' grid: nodes 60 m apart,
roads added row by row, crossroads inside and T junctions along the edges.

    scripts/make_grid_map.py <tarvane binary> <roads> <out.json>

The lane profile is the built-in "2-lane street", read from `tarvane --presets`.
The map's flat terrain covers the whole grid.
"""
import json
import math
import subprocess
import sys

SPACING = 60.0
# The program's terrain grid: 2 m cells by default, at most this many
# samples a side, and a new map's 1,024 m square as the smallest size.
CELL = 2.0
MAX_SAMPLES = 8193
MIN_SIZE = 1024.0


def terrain_over(width, depth):
    """A flat terrain centred on the grid's extent, with a road's spacing
    to spare on every side."""
    size_x = max(MIN_SIZE, width + 2 * SPACING)
    size_z = max(MIN_SIZE, depth + 2 * SPACING)
    cell = CELL
    while max(size_x, size_z) / cell + 1 > MAX_SAMPLES:
        cell *= 2
    return {
        "cell": cell,
        "origin": [width / 2 - size_x / 2, depth / 2 - size_z / 2],
        "resX": int(math.ceil(size_x / cell)) + 1,
        "resZ": int(math.ceil(size_z / cell)) + 1,
    }


def street_profile(binary):
    text = subprocess.run([binary, "--presets"], check=True, capture_output=True, text=True).stdout
    presets = json.loads(text)
    if isinstance(presets, dict):
        presets = presets.get("presets", presets.get("profiles", []))
    for p in presets:
        if p.get("name") == "2-lane street":
            return p
    sys.exit("no \"2-lane street\" preset")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    binary, roads, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    profile = street_profile(binary)
    cols = int(math.ceil(math.sqrt(roads / 2.0))) + 1
    rows = cols - 1
    while rows * (cols - 1) + (rows - 1) * cols < roads:
        rows += 1
    next_id = 1
    nodes = []
    ids = []
    for r in range(rows):
        for c in range(cols):
            nodes.append({"id": next_id, "pos": [c * SPACING, 0.0, r * SPACING]})
            ids.append(next_id)
            next_id += 1
    road_list = []

    def add(a, b):
        nonlocal next_id
        road_list.append({"id": next_id, "a": a, "b": b, "profile": profile})
        next_id += 1

    for r in range(rows):
        for c in range(cols):
            if len(road_list) >= roads:
                break
            here = ids[r * cols + c]
            if c + 1 < cols:
                add(here, ids[r * cols + c + 1])
            if r + 1 < rows and len(road_list) < roads:
                add(here, ids[(r + 1) * cols + c])
    terrain = terrain_over((cols - 1) * SPACING, (rows - 1) * SPACING)
    doc = {"version": 2, "nextId": next_id, "nodes": nodes, "roads": road_list, "terrain": terrain}
    with open(out, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=1)


if __name__ == "__main__":
    main()
