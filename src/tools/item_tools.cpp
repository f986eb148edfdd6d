/*
 * Backs the placing of decals and signs and the moving of selected items in small steps. A
 * candidate is worked out from a ray or a road hit, drawn by the preview functions through the
 * same mesh builders, and enters the network only in addDecal or addSign, which give it its id.
 * The nudge functions work in sequence: nudgeStep gives the distance, nudgeDisplacement turns it
 * into a world vector, and nudgeItem applies that.
 */
#include "tools/item_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>

#include "geometry/sign_mesh.h"
#include "tools/item_pose.h"
#include "tools/selection.h"

namespace tarvane {

// Wraps at a full turn: 270 plus 90 gives 0, and 350 plus 15 with Shift gives 5.
float decalTurn(float rotation, bool shift) {
  return std::fmod(rotation + (shift ? 15.0f : 90.0f), 360.0f);
}

// In a lane from 0 to 3.5 an offset of 1 becomes 1.75. On a shared boundary the lane with the
// lower index wins, and outside the lanes t comes back unchanged.
float laneMiddle(const Profile& profile, float t) {
  for (int32_t i = 0; i < int32_t(profile.lanes.size()); ++i) {
    const float lo = profile.boundary(i), hi = lo + profile.lanes[size_t(i)].width;
    if (lo <= t && t <= hi) return 0.5f * (lo + hi);
  }
  return t;
}

// A road under the ray wins over the ground. The fields of the other case keep their old values,
// and decal.road tells which ones count.
bool decalCandidate(const PickScene& scene, const Ray& ray, bool alt, DragSnap snap, Decal& decal) {
  decal.id = 0;
  const PickHit hit = pickRoad(scene, ray, 0);
  const Road* road = hit.kind == ItemRoad ? scene.network->findRoad(hit.id) : nullptr;
  if (road) {
    decal.road = road->id;
    decal.s = hit.s;
    decal.t = alt ? hit.t : laneMiddle(road->profile, hit.t);
    return true;
  }
  vec3 ground;
  if (!pickGround(scene.network->terrain, ray, ground)) return false;
  decal.road = 0;
  decal.pos.x = snap.grid(ground.x);
  decal.pos.z = snap.grid(ground.z);
  // Sampled after snapping, because the snapped spot can have another height than the one hit.
  decal.pos.y = scene.network->terrain.heightAt(decal.pos.x, decal.pos.z);
  return true;
}

void decalPreview(const Network& network, const GeoCache& cache, const Decal& decal,
                  MeshData& mesh) {
  const RoadGeo* geo = decal.road != 0 ? cache.findRoad(decal.road) : nullptr;
  const Road* road = decal.road != 0 ? network.findRoad(decal.road) : nullptr;
  const bool onRoad = geo && road && !geo->curve.frames.empty();
  // The mesh may already hold other vertices, and only those added from here on get the preview
  // tint.
  const size_t first = mesh.paint.vertices.size();
  buildDecalMesh(mesh, onRoad ? &geo->curve : nullptr, onRoad ? &road->profile : nullptr, decal);
  for (size_t i = first; i < mesh.paint.vertices.size(); ++i)
    mesh.paint.vertices[i].tint = vec4(1.0f, 0.85f, 0.5f, 1.0f);
}

bool signPlacement(const Network& network, const PickHit& roadHit, bool flip, SignPlacement& out) {
  const Road* road = roadHit.kind == ItemRoad ? network.findRoad(roadHit.id) : nullptr;
  if (!road || road->profile.lanes.empty()) return false;
  const Profile& profile = road->profile;
  const int32_t lanes = int32_t(profile.lanes.size());
  // An offset of exactly 0 counts as the positive side.
  const int32_t side = roadHit.t >= 0.0f ? 1 : -1;
  const ProfileLane& outer = profile.lanes[side > 0 ? size_t(lanes - 1) : 0];
  // On the kerb of a raised sidewalk, else clear of the road's edge.
  const float kerb = outer.height > 0.05f ? -0.45f : 0.6f;
  // From the outer boundary, which a shifted cross-section moves with it.
  const float edge = profile.boundary(side > 0 ? lanes : 0);
  out.road = road->id;
  out.s = roadHit.s;
  // With the outer boundary at 5 the sign stands at 4.55 on a raised sidewalk and at 5.6
  // otherwise; at -5 the values are -4.55 and -5.6.
  out.lateral = edge + kerb * float(side);
  int32_t along = 0, against = 0;
  for (int32_t i = 0; i < lanes; ++i) {
    const ProfileLane& lane = profile.lanes[size_t(i)];
    const float centre = profile.boundary(i) + 0.5f * lane.width;
    // Only traffic lanes whose centre lies on the clicked side have a say in the direction.
    if (centre * float(side) <= 0.0f || !lane.hasTraffic()) continue;
    if (lane.dir > 0) ++along;
    if (lane.dir < 0) ++against;
  }
  // A tie, also one without any traffic lane, gives 1, which signPose turns against the road's
  // direction.
  out.facing = against > along ? -1 : 1;
  if (flip) out.facing = -out.facing;
  return true;
}

bool signPreview(const Network& network, const GeoCache& cache, const Sign& sign, MeshData& mesh) {
  vec3 position, facing;
  if (!signPose(network, cache, sign, position, facing)) return false;
  buildSignMesh(sign.kind, sign.value, position, facing, mesh);
  return true;
}

// Returns 0 and adds nothing when the ids are used up; any id in the passed decal is replaced.
uint32_t addDecal(Network& network, Decal decal) {
  if (!network.idsLeft(1)) return 0;
  decal.id = network.nextId++;
  network.decals.push_back(decal);
  return decal.id;
}

uint32_t addSign(Network& network, Sign sign) {
  if (!network.idsLeft(1)) return 0;
  sign.id = network.nextId++;
  network.signs.push_back(sign);
  return sign.id;
}

std::string signTooltip(const SignKind& kind) {
  char text[160];
  // A subtype of -1 stands for none and is left out of the text.
  const bool sub = kind.odrSubtype != "-1";
  std::snprintf(text, sizeof text, "%s\nOpenDRIVE: country DE, type %s%s%s", kind.name.c_str(),
                kind.odrType.c_str(), sub ? ", subtype " : "", sub ? kind.odrSubtype.c_str() : "");
  return text;
}

// Rounds to whole tens: 44 gives 40, 45 gives 50, and a typed 200 ends at 130.
float limitFromSlider(int32_t sliderValue) {
  // A typed value outside the slider's range would store a limit of 0.
  return std::round(float(std::clamp(sliderValue, 10, 130)) / 10.0f) * 10.0f;
}

vec3 nudgeDisplacement(const Camera& camera, int32_t forward, int32_t sideways, float step) {
  vec2 d(0.0f, -1.0f);
  if (!camera.topView) {
    const vec3 look = camera.target - camera.eye();
    d = vec2(look.x, look.z);
    // Looking straight down leaves no horizontal direction to normalize, so forward falls back to
    // -z as in the top view.
    d = glm::length(d) > 1e-4f ? glm::normalize(d) : vec2(0.0f, -1.0f);
  }
  // With forward at -z this gives +x; the second component of these vectors is world z.
  const vec2 right(-d.y, d.x);
  const vec2 move = step * (float(forward) * d + float(sideways) * right);
  return vec3(move.x, 0.0f, move.y);
}

// A 0.5 m grid gives steps of 0.5 m, or 5 m with Shift; without snapping they are 1 m and 10 m.
float nudgeStep(bool gridSnap, float gridSize, bool shift) {
  const float step = gridSnap && gridSize > 0.0f ? gridSize : 1.0f;
  return shift ? 10.0f * step : step;
}

bool nudgeItem(Network& network, GeoCache& cache, const ItemRef& item, vec3 displacement) {
  if (item.kind == ItemProp) {
    Prop* prop = network.findProp(item.id);
    if (!prop) return false;
    prop->pos.x += displacement.x;
    prop->pos.z += displacement.z;
    // The prop is set onto the terrain at its new place, so the vertical part of the displacement
    // has no effect on it.
    prop->pos.y = network.terrain.heightAt(prop->pos.x, prop->pos.z);
    return true;
  }
  if (!handleExists(network, item)) return false;
  setHandlePosition(network, cache, item, handlePosition(network, item) + displacement);
  return true;
}

}  // namespace tarvane
