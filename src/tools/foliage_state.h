#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/types.h"

namespace tarvane {

// The Foliage tool's options, its scatter set and its running stroke. Per
// document: the stroke, the spacing grid of the map's props and the cursor;
// the options and the set stay (reset()).
struct FoliageToolState {
  std::vector<int32_t> scatterSet;  // catalogue indices, in the order they were added
  float foliageRadius = 15.0f;
  float foliageDensity = 4.0f;  // props per 100 m2 and per half second of brushing
  float foliageSpacing = 3.0f;  // the least plan distance between props
  float foliageScaleMin = 0.8f;
  float foliageScaleMax = 1.25f;
  bool avoidRoads = true;
  bool avoidWater = true;
  bool eraseAnyProp = false;  // Shift erases every prop, not only the set's
  bool foliageStroke = false;
  float foliageCarry = 0.0f;  // the part of an attempt carried to the next frame
  uint32_t foliageRandom = 12345u;
  // Plan positions of the props by plan cell of spacingCell metres.
  std::unordered_map<int64_t, std::vector<vec2>> spacingGrid;
  float spacingCell = 3.0f;
  vec3 foliageCursor{0.0f};
  bool foliageCursorValid = false;

  void reset() {
    foliageStroke = false;
    foliageCarry = 0.0f;
    spacingGrid.clear();
    foliageCursorValid = false;
  }
};

}  // namespace tarvane
