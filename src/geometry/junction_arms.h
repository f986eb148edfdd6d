#pragma once

#include <cstdint>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/plan_geometry.h"

namespace tarvane {

// The road ends (arms) that meet at a node, how far each road is trimmed
// back from it and what each end meets. Plan means (x, z); perp(d) =
// (-d.z, d.x) equals the lateral axis of a frame whose tangent is d.

// One road end at the node during one junction build.
struct SurfaceArm {
  uint32_t road = 0;
  bool atStart = false;              // the road starts at the node
  const RoadCurve* curve = nullptr;  // in the road's RoadGeo
  Profile profile;                   // the road's cross-section at this end
  vec2 dir{1.0f, 0.0f};              // unit plan direction from the node along the road
  float angle = 0.0f;                // atan2(dir.z, dir.x)
  // Curb edges and outer boundaries, lateral offsets in the outward frame.
  float e0 = 0.0f;
  float e1 = 0.0f;
  float b0 = 0.0f;
  float b1 = 0.0f;
  // The raised lanes next outside e1 and e0: height, surface kind, tint.
  float h1 = 0.0f;
  int32_t kind1 = 1;
  vec3 tint1{1.0f};
  float h0 = 0.0f;
  int32_t kind0 = 1;
  vec3 tint0{1.0f};
  float setback = 0.0f;
  // 0.45 L (L - 1 m where the far end trims nothing), 0.8 L at a roundabout
  float maxSetback = 0.0f;
  bool capped = false;  // roundabout: the setback search reached its cap
  float cut = 0.0f;     // roundabout: what its mouth plan adds to the setback
  // The most of the road this end may take where the far end's junction
  // asks for the rest (the road's share), and what it asked before that;
  // below 0: the setback as taken.
  float share = 1e30f;
  float asked = -1.0f;
};

// An arm's outward frame at its setback and the four points across it.
struct ArmMouth {
  CurveFrame frame;
  vec3 pe0{0.0f};
  vec3 pe1{0.0f};
  vec3 pb0{0.0f};
  vec3 pb1{0.0f};
};

struct RoundaboutRadii {
  float r0 = 0.0f;  // island
  float r1 = 0.0f;  // apron
  float R = 0.0f;   // outer edge of the ring
};

// The arm's frame at distance d from the node, always pointing away from it.
CurveFrame armFrame(const SurfaceArm& arm, float d);
// The arm's profile with its lanes running from b0 to b1.
Profile leavingProfile(const SurfaceArm& arm);
// Writes min(setback, maxSetback) + cut, the cut, the kind and what the
// end asked into each arm's road end.
void setEndKinds(GeoCache& cache, const std::vector<SurfaceArm>& arms, int32_t kind);
RoundaboutRadii roundaboutRadii(const Node& node, const std::vector<SurfaceArm>& arms);
// First distance (from 0.5 m in 0.25 m steps) at which the arm's mouth lies
// outside the radius around the centre; the cap when none is.
float roundaboutSetback(const SurfaceArm& arm, vec3 centre, float radius, float cap);

// The arms of the node in road order (loops and roads without geometry left out).
std::vector<SurfaceArm> collectArms(const GeoCache& cache, const Network& network,
                                    const Node& node);

// What the surface builder needs of the arm half of a junction build.
struct JunctionLayout {
  const Node* node = nullptr;
  std::vector<SurfaceArm> arms;  // sorted by angle
  std::vector<ArmMouth> mouths;
  bool roundabout = false;
  RoundaboutRadii radii;
};

// The slab, corners, roundabout ring and island, pier and traffic lights.
void buildJunctionSurface(JunctionMesh& junction, const Network& network,
                          const JunctionLayout& layout);

}  // namespace tarvane
