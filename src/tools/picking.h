#pragma once

#include <functional>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/camera.h"
#include "tools/item_ref.h"

namespace tarvane {

// Where the ray crosses the plane y = height; false when parallel or behind.
bool rayAtHeight(const Ray& ray, float height, vec3& point);
// The ray meets the box grown by pad within parameters 0..tmax.
bool rayHitsBox(const Ray& ray, vec3 min, vec3 max, float pad, float tmax);

// The model bounds of a prop's model in model units and the catalogue's
// scale for it; false when the model is unknown or not loaded.
using PropBoundsLookup =
    std::function<bool(const std::string& model, vec3& min, vec3& max, float& scale)>;

// Everything a picker reads: the map, its geometry, the view and the
// selection state that decides which handles are offered.
struct PickScene {
  const Network* network = nullptr;
  const GeoCache* cache = nullptr;
  Camera camera;
  vec2 viewport{1.0f};  // pixels, each axis at least 1
  bool edit = true;     // handles are offered only in edit mode
  bool topView = false;
  float planLevel = 1e9f;
  ItemRef selected;
  const std::vector<ItemRef>* selection = nullptr;
  uint32_t hoveredRoad = 0;
  bool drawing = false;
  uint32_t drawEndNode = 0;
  PropBoundsLookup propBounds;
};

// Projection between world metres and viewport pixels (origin top left).
Ray screenRay(const Camera& camera, vec2 viewport, vec2 pixel);
// False when the point is behind the camera (pixel not written) or beyond
// the far plane (pixel written).
bool worldToScreen(const Camera& camera, vec2 viewport, vec3 point, vec2& pixel);
// worldToScreen with the camera's matrices worked out once, for overlays
// that project many points a frame.
struct ScreenProjection {
  glm::mat4 viewProjection{1.0f};
  vec2 size{1.0f};
  bool toScreen(vec3 point, vec2& pixel) const;
  // The same from clip coordinates (viewProjection x (point, 1)), which are
  // linear in the point: many points along a few directions add them up.
  bool fromClip(vec4 clip, vec2& pixel) const;
};
ScreenProjection screenProjection(const Camera& camera, vec2 viewport);
float metresPerPixel(const Camera& camera, vec2 viewport, vec3 point);

bool pickGround(const Terrain& terrain, const Ray& ray, vec3& point);

// The pickers, each giving an empty PickHit when nothing is hit.
PickHit pickHandle(const PickScene& scene, vec2 pixel, uint32_t skipNode);
PickHit pickSign(const PickScene& scene, const Ray& ray);
PickHit pickDecal(const PickScene& scene, const Ray& ray);
PickHit pickProp(const PickScene& scene, const Ray& ray);
PickHit pickRoad(const PickScene& scene, const Ray& ray, uint32_t skipRoad);
PickHit pickJunctionArea(const PickScene& scene, const Ray& ray);
PickHit pickLane(const PickScene& scene, const Ray& ray);
PickHit pickArea(const PickScene& scene, const Ray& ray);
PickHit pickBarrier(const PickScene& scene, const Ray& ray);
PickHit pickPier(const PickScene& scene, const Ray& ray);
PickHit pickTunnel(const PickScene& scene, const Ray& ray);
// The item under a screen point: handles first in edit mode, then the
// nearest of the ray pickers (earlier picker on equal distances).
PickHit pickAt(const PickScene& scene, vec2 pixel);

// Nearest of road surface, junction surface and ground; false when none.
bool findSurfacePoint(const PickScene& scene, const Ray& ray, uint32_t skipRoad, vec3& point);

// The bar drawn across the road at a node or curve point handle.
bool handleBar(const Network& network, const GeoCache& cache, const ItemRef& item, vec3& a,
               vec3& b);

// A pier's column: top 1.4 m under the deck, foot on the ground.
bool pierPose(const Network& network, const GeoCache& cache, const Pier& pier, vec3& top,
              vec3& foot, vec3& tangent, vec3& lateral, float& radius);
// The screen handle of one end of a tunnel (kind 9) or barrier (kind 10).
bool spanEndHandle(const Network& network, const GeoCache& cache, int32_t kind, uint32_t id,
                   bool atEnd, vec3& point);

}  // namespace tarvane
