#pragma once

#include <cstdint>
#include <string>

#include "geometry/mesh_data.h"

namespace tarvane {

// Catalogue lookups for the builders that place models (street lights,
// trees, traffic lights). The catalogue lives with the renderer, which the
// geometry library must not depend on, so the program installs these once
// at start-up after scanning it; without them no model is found.
struct AssetLookup {
  int32_t (*find)(const std::string& id) = nullptr;  // entry index, -1 when none
  float (*scale)(int32_t index) = nullptr;           // the entry's size factor
};

void setAssetLookup(const AssetLookup& lookup);

// Index of the catalogue model with that id (or bare name); -1 when none.
int32_t findAssetModel(const std::string& id);
// The model's scale; 1 when no model has that id.
float assetScale(const std::string& id);

// Placement of a model: columns normalised xAxis x scale, (0, scale, 0),
// normalised zAxis x scale, and the position.
mat4 axesMatrix(vec3 position, vec3 xAxis, vec3 zAxis, float scale);

}  // namespace tarvane
