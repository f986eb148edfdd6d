/*
 * Builds a prop's model-to-world matrix column by column: scaled and turned axes in the first
 * three, position in the fourth.
 */
#include "geometry/prop_placement.h"

#include <cmath>

#include "geometry/asset_lookup.h"

namespace tarvane {

mat4 propMatrix(const Prop& prop) {
  const float s = prop.scale * assetScale(prop.model);
  const float y = prop.yaw * 3.14159265358979f / 180.0f;
  const float c = std::cos(y);
  const float n = std::sin(y);
  mat4 m(1.0f);
  // At yaw 90 the model's +x axis lands on world -z.
  m[0] = vec4(s * c, 0.0f, -s * n, 0.0f);
  m[1] = vec4(0.0f, s, 0.0f, 0.0f);
  m[2] = vec4(s * n, 0.0f, s * c, 0.0f);
  m[3] = vec4(prop.pos, 1.0f);
  return m;
}

}  // namespace tarvane
