#pragma once

#include <cstdint>

#include "model/shared_samples.h"

// The terrain grid: resX x resZ samples, row by row along x, `cell` metres
// apart from (originX, originZ). Copies share the sample arrays until one
// of them writes through mutableHeights or mutableWater.
struct Terrain {
  int32_t resX = 513;
  int32_t resZ = 513;
  float cell = 2.0f;
  float originX = -512.0f;
  float originZ = -512.0f;
  SharedSamples heights;  // absent: level ground at 0
  float minHeight = 0.0f;
  float maxHeight = 0.0f;
  SharedSamples water;  // water levels, NaN where dry; absent: no water

  // Writable heights (created as zeros when absent); a shared array is copied first.
  float* mutableHeights();
  // Writable water levels (created as NaN when absent); a shared array is copied first.
  float* mutableWater();

  // Water layer: releases the water levels (the terrain has no water afterwards).
  void clearWater() { water.reset(); }

  // Height range over all samples, always including 0.
  void updateHeightRange();
};
