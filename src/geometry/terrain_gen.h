#pragma once

#include <cstdint>

#include "model/terrain.h"
#include "model/types.h"

namespace tarvane {

// Number of terrain templates; indices 0..7.
inline constexpr int32_t kTerrainPresetCount = 8;

// Replaces the terrain's heights and water levels with the template's ground
// for the seed. The grid's size, cell and origin are the caller's; the result
// depends only on them, the template and the seed (bit for bit). Template 0
// leaves no arrays; an unknown template leaves zero heights and no water.
void generateTerrain(Terrain& terrain, int32_t preset, int32_t seed);

// Template texts for the new-map dialogs; the index is clamped to 0..7.
const char* terrainPresetName(int32_t preset);
const char* terrainPresetDescription(int32_t preset);

// A fresh seed that varies from call to call.
int32_t randomSeed();

// Hashed gradient noise at a plan point (x, z), roughly in -1..1; 0 at
// integer lattice points.
float gradientNoise(vec2 p, uint32_t seed);
// Octaves of gradient noise normalised by their summed weights, roughly in
// -1..1; one octave equals gradientNoise. No octaves give 0.
float fractalNoise(vec2 p, uint32_t seed, int32_t octaves, float gain);

}  // namespace tarvane
