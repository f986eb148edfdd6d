#pragma once

namespace tarvane {

// What a terrain edit kernel did: whether it wrote anything and the world plan
// rectangle the caller has to rebuild. All zero when nothing changed.
struct TerrainChange {
  bool changed = false;
  float x0 = 0.0f;
  float z0 = 0.0f;
  float x1 = 0.0f;
  float z1 = 0.0f;
};

}  // namespace tarvane
