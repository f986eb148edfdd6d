#pragma once

#include <cstdint>

#include "render/rgba_image.h"

namespace tarvane {

// The ground textures of the street kit: base colours and normal maps that
// tile seamlessly, drawn from seeded noise so every build gives the same
// bytes. The shipped size is kGroundTextureSize; tests use smaller ones.
inline constexpr int32_t kGroundTextureSize = 2048;

// Gradient noise on a lattice that repeats every `period` cells (period >= 1),
// roughly in -1..1, 0 on lattice points.
float periodicNoise(float x, float y, int32_t period, uint32_t seed);
// Octaves of periodicNoise, each doubling the period and halving the weight;
// (x, y) in units of the first period's cells, normalised to about -1..1.
float periodicFractal(float x, float y, int32_t period, int32_t octaves, uint32_t seed);

RgbaImage asphaltBaseColor(int32_t size);
RgbaImage concreteBaseColor(int32_t size);
RgbaImage dirtBaseColor(int32_t size);
RgbaImage concreteNormal(int32_t size);
RgbaImage dirtNormal(int32_t size);

}  // namespace tarvane
