/*
 * Keeps the installed catalogue functions in one global, answers look-ups through them with a
 * fallback when they are not set, and builds placement matrices.
 */
#include "geometry/asset_lookup.h"

#include <glm/geometric.hpp>

namespace tarvane {

namespace {
// Set before the first frame or command, then only read.
AssetLookup gLookup;
}  // namespace

void setAssetLookup(const AssetLookup& lookup) { gLookup = lookup; }

int32_t findAssetModel(const std::string& id) { return gLookup.find ? gLookup.find(id) : -1; }

float assetScale(const std::string& id) {
  const int32_t index = findAssetModel(id);
  // A found model has scale 1 too when no scale function is installed.
  if (index < 0 || !gLookup.scale) return 1.0f;
  return gLookup.scale(index);
}

mat4 axesMatrix(vec3 position, vec3 xAxis, vec3 zAxis, float scale) {
  mat4 m(1.0f);
  // Neither axis may have zero length, as normalising divides by it.
  m[0] = vec4(glm::normalize(xAxis) * scale, 0.0f);
  m[1] = vec4(0.0f, scale, 0.0f, 0.0f);
  m[2] = vec4(glm::normalize(zAxis) * scale, 0.0f);
  m[3] = vec4(position, 1.0f);
  return m;
}

}  // namespace tarvane
