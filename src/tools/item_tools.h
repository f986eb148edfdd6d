#pragma once

#include <cstdint>
#include <string>

#include "geometry/geo_cache.h"
#include "geometry/mesh_data.h"
#include "model/catalog.h"
#include "model/network.h"
#include "render/camera.h"
#include "tools/drag.h"
#include "tools/item_ref.h"
#include "tools/picking.h"

namespace tarvane {

// One frame's input of the Decals, Signs and Prop tools.
struct ItemToolInput {
  bool turnKey = false;  // R went down (with repeat for decals)
  bool shift = false;
  bool alt = false;
  bool leftClicked = false;
  bool leftDown = false;
};

// The arrow keys of one frame (each with key repeat) and what holds them back.
struct NudgeKeys {
  bool up = false;
  bool down = false;
  bool left = false;
  bool right = false;
  bool shift = false;
  bool cmd = false;
  bool navHoldsKeyboard = false;  // the interface's keyboard navigation has the keys
};

// R turns the next decal a quarter, or 15 degrees with Shift, within 0..360.
float decalTurn(float rotation, bool shift);

// The middle of the lane whose nominal edges hold t; t itself outside the lanes.
float laneMiddle(const Profile& profile, float t);

// The decal a click would place: on the road under the ray (centred in its
// lane unless alt), else free on the ground (grid-snapped in plan, on the
// terrain). False when the ray meets neither.
bool decalCandidate(const PickScene& scene, const Ray& ray, bool alt, DragSnap snap, Decal& decal);

// The decal built into the preview mesh in the preview's tint.
void decalPreview(const Network& network, const GeoCache& cache, const Decal& decal,
                  MeshData& mesh);

// Where a new sign goes beside the road hit: its side, kerb offset and the
// way the traffic of that side drives.
struct SignPlacement {
  uint32_t road = 0;
  float s = 0.0f;
  float lateral = 0.0f;
  int32_t facing = 1;
};
// False when the hit is no existing road.
bool signPlacement(const Network& network, const PickHit& roadHit, bool flip, SignPlacement& out);

// The sign built into the preview mesh; false (and nothing built) when its
// road has no geometry.
bool signPreview(const Network& network, const GeoCache& cache, const Sign& sign, MeshData& mesh);

// Appends the record with the network's next id; 0 and nothing added when no
// id is left.
uint32_t addDecal(Network& network, Decal decal);
uint32_t addSign(Network& network, Sign sign);

// The sign palette and sign view: the tile's tooltip, and the limit slider's
// value stored in steps of 10.
std::string signTooltip(const SignKind& kind);
float limitFromSlider(int32_t sliderValue);

// The nudge of the arrow keys: the step (grid or 1 m, x10 with Shift) along
// the plan direction of view (map north in the top view), height unchanged.
vec3 nudgeDisplacement(const Camera& camera, int32_t forward, int32_t sideways, float step);
float nudgeStep(bool gridSnap, float gridSize, bool shift);
// Moves one node, curve point or prop by the displacement; a prop lands on
// the terrain. False when the item cannot be nudged.
bool nudgeItem(Network& network, GeoCache& cache, const ItemRef& item, vec3 displacement);

}  // namespace tarvane
