#include "geometry/junction_arms.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/geometric.hpp>

#include "geometry/junction_topology.h"
#include "model/enums.h"

namespace tarvane {

namespace {

constexpr float kStraightCorner = 3.1215927f;  // pi - 0.02: corners this open add no setback
constexpr float kEdgeClearance = 0.25f;        // beyond the outer boundaries' intersection
constexpr float kMinSetback = 1.0f;
constexpr float kSetbackShare = 0.45f;  // cap of a setback, share of the road length
// A road whose far end trims nothing (a dead end, or a node its lanes run
// on through) asks no room there: its junction may take all of it but this.
constexpr float kFreeEndRemainder = 1.0f;
constexpr float kRoundaboutSetbackShare = 0.8f;
constexpr float kStripTolerance = 0.02f;  // two arms line up within this
constexpr float kTerrainEdge = 1.0f;      // a lone road end this near the grid edge continues
constexpr float kMouthClearance = float(kRingMouthClearance);
constexpr float kMouthGap = float(kRingMouthGap);
constexpr float kLeastMouthShare = float(kLeastRingMouthShare);
constexpr float kMouthMargin = 0.5f;  // a moved mouth's ring point beyond the lanes' edge
constexpr float kMouthStep = 0.5f;

vec2 perp(vec2 d) { return vec2(-d.y, d.x); }

SurfaceArm makeArm(const Road& road, const RoadGeo& geo, const Node& node, bool atStart,
                   bool farEndFree) {
  SurfaceArm arm;
  arm.road = road.id;
  arm.atStart = atStart;
  arm.curve = &geo.curve;
  const float L = geo.curve.length;
  arm.profile = road.profile.sliceAt(atStart ? 0.0f : L);

  // The direction towards a point a little way along the road, so a road
  // that bends right at the node still points where it goes.
  const float d = std::min(0.3f * L, 6.0f);
  const vec3 p = geo.curve.frameAt(atStart ? d : L - d).pos;
  vec2 v(p.x - node.pos.x, p.z - node.pos.z);
  if (!(glm::length(v) > 0.5f)) {
    const vec3 t = armFrame(arm, 0.0f).tangent;
    v = vec2(t.x, t.z);
  }
  const float len = glm::length(v);
  arm.dir = len > 0.0001f ? v / len : vec2(1.0f, 0.0f);
  arm.angle = std::atan2(arm.dir.y, arm.dir.x);

  const Profile& profile = arm.profile;
  float lo = 0.0f;
  float hi = 0.0f;
  profile.curbEdges(lo, hi);
  const float bmin = profile.boundary(0);
  const float bmax = profile.boundary(int32_t(profile.lanes.size()));
  if (atStart) {
    arm.e0 = lo;
    arm.e1 = hi;
    arm.b0 = bmin;
    arm.b1 = bmax;
  } else {
    arm.e0 = -hi;
    arm.e1 = -lo;
    arm.b0 = -bmax;
    arm.b1 = -bmin;
  }

  // The raised lanes beside the curb edges give the corner sidewalks.
  const Profile leaving = leavingProfile(arm);
  float offset = arm.b0;
  for (const ProfileLane& lane : leaving.lanes) {
    const float centre = offset + lane.width / 2.0f;
    const LaneType* type = laneType(lane.type);
    const vec3 tint(type->tint[0], type->tint[1], type->tint[2]);
    if (centre > arm.e1 && arm.h1 == 0.0f) {
      arm.h1 = lane.height;
      arm.kind1 = int32_t(type->surface);
      arm.tint1 = tint;
    }
    if (centre < arm.e0) {
      arm.h0 = lane.height;
      arm.kind0 = int32_t(type->surface);
      arm.tint0 = tint;
    }
    offset += lane.width;
  }
  arm.maxSetback = kSetbackShare * L;
  // Two roads 40 degrees apart need their corner 8 m out, however short one is.
  if (farEndFree) arm.maxSetback = std::max(arm.maxSetback, L - kFreeEndRemainder);
  if (geo.shared) arm.share = atStart ? geo.startShare : geo.endShare;
  return arm;
}

// Each arm keeps what it asks and is held to its share of a road whose far
// junction asks for the rest; true when a share holds one back.
bool takeShares(std::vector<SurfaceArm>& arms) {
  bool held = false;
  for (SurfaceArm& arm : arms) {
    arm.asked = std::min(arm.setback, arm.maxSetback);
    held |= arm.share < arm.asked;
    arm.maxSetback = std::min(arm.maxSetback, arm.share);
  }
  return held;
}

void ordinarySetbacks(const Node& node, std::vector<SurfaceArm>& arms) {
  const size_t n = arms.size();
  const float rc = std::max(node.cornerRadius, 0.0f);
  for (size_t i = 0; i < n; ++i) {
    SurfaceArm& a = arms[i];
    SurfaceArm& b = arms[(i + 1) % n];
    float da = b.angle - a.angle;
    if (da <= 0.0f) da += 2.0f * kPi;
    if (da >= kStraightCorner) continue;
    const float round = rc * std::tan((kPi - da) / 2.0f);
    float ta = 0.0f;
    float tb = 0.0f;
    if (intersectLines2(perp(a.dir) * a.e1, a.dir, perp(b.dir) * b.e0, b.dir, ta, tb)) {
      a.setback = std::max(a.setback, std::max(0.0f, ta) + round);
      b.setback = std::max(b.setback, std::max(0.0f, tb) + round);
    }
    if (intersectLines2(perp(a.dir) * a.b1, a.dir, perp(b.dir) * b.b0, b.dir, ta, tb)) {
      a.setback = std::max(a.setback, ta + kEdgeClearance);
      b.setback = std::max(b.setback, tb + kEdgeClearance);
    }
  }
  for (SurfaceArm& arm : arms) arm.setback = std::max(arm.setback, kMinSetback);
}

// The arms whose mouth on the ring leaves a turn onto or off the ring no
// room to run forward: the line of the arm's outermost traffic lane border
// on that side and the ring edge's tangent where the turn meets it cross
// less than `margin` ahead of the mouth or behind the ring point, so the
// lanes' inner edge would have to bend back.
std::vector<bool> crampedMouths(const std::vector<SurfaceArm>& arms, vec3 centre,
                                const RoundaboutRadii& radii, float margin) {
  const size_t n = arms.size();
  std::vector<float> angle(n), half(n), share(n, 1.0f);
  std::vector<CurveFrame> frame(n);
  for (size_t i = 0; i < n; ++i) {
    frame[i] = armFrame(arms[i], std::min(arms[i].setback, arms[i].maxSetback));
    angle[i] = std::atan2(frame[i].pos.z - centre.z, frame[i].pos.x - centre.x);
    half[i] = ((arms[i].b1 - arms[i].b0) * 0.5f + kMouthClearance) / ((radii.R + radii.r1) * 0.5f);
  }
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return angle[a] < angle[b]; });
  for (size_t k = 0; k < n; ++k) {
    const size_t a = order[k], b = order[(k + 1) % n];
    float gap = std::fmod(angle[b] - angle[a], 2.0f * kPi);
    if (gap < 0.0f) gap += 2.0f * kPi;
    gap -= kMouthGap;
    if (half[a] + half[b] > gap) {
      const float f = std::max(gap / (half[a] + half[b]), kLeastMouthShare);
      share[a] = std::min(share[a], f);
      share[b] = std::min(share[b], f);
    }
  }
  std::vector<bool> cramped(n, false);
  for (size_t i = 0; i < n; ++i) {
    // The outermost traffic lane borders either side of the reference line.
    float plus = 0.0f, minus = 0.0f;
    bool anyPlus = false, anyMinus = false;
    float offset = arms[i].b0;
    for (const ProfileLane& lane : leavingProfile(arms[i]).lanes) {
      if (lane.type == LaneDriving || lane.type == LaneBus) {
        if (offset + lane.width / 2.0f > 0.0f) {
          plus = std::max(plus, offset + lane.width);
          anyPlus = true;
        } else {
          minus = std::max(minus, -offset);
          anyMinus = true;
        }
      }
      offset += lane.width;
    }
    // Each side's border runs in towards the node, the ring's outer edge
    // away from the arm.
    const vec2 lat(frame[i].lateral.x, frame[i].lateral.z);
    const vec2 in(-frame[i].tangent.x, -frame[i].tangent.z);
    const vec2 mouth(frame[i].pos.x, frame[i].pos.z);
    const float h = half[i] * share[i];
    for (const float sign : {1.0f, -1.0f}) {
      const float a = angle[i] + sign * h;
      const vec2 radial(std::cos(a), std::sin(a));
      const vec2 q = vec2(centre.x, centre.z) + radii.R * radial;
      const bool plusSide = glm::dot(q - mouth, lat) >= 0.0f;
      if (!(plusSide ? anyPlus : anyMinus)) continue;
      const vec2 p = mouth + lat * (plusSide ? plus : -minus);
      vec2 u(-radial.y, radial.x);
      if (glm::dot(u, lat) * (plusSide ? 1.0f : -1.0f) < 0.0f) u = -u;
      float ahead = 0.0f, behind = 0.0f;
      if (!intersectLines2(p, in, q, u, ahead, behind) || ahead < margin || -behind < margin)
        cramped[i] = true;
    }
  }
  return cramped;
}

// With `shared`, each arm is held to its share of its road.
void roundaboutSetbacks(const Node& node, const RoundaboutRadii& radii,
                        std::vector<SurfaceArm>& arms, bool shared) {
  for (SurfaceArm& arm : arms) {
    arm.maxSetback = kRoundaboutSetbackShare * arm.curve->length;
    if (shared) arm.maxSetback = std::min(arm.maxSetback, arm.share);
    const float s = roundaboutSetback(arm, node.pos, radii.R + 1.0f, arm.maxSetback);
    arm.capped = s >= arm.maxSetback;
    arm.setback = arm.capped ? arm.maxSetback : s + 1.5f;
  }
  // Arms that meet the ring close together share its room: a cramped
  // mouth moves out along its road, where the arms spread apart, until its
  // turns run forward. Where no room up to the caps helps, nothing moves.
  auto any = [](const std::vector<bool>& v) {
    return std::find(v.begin(), v.end(), true) != v.end();
  };
  if (!any(crampedMouths(arms, node.pos, radii, 0.0f))) return;
  std::vector<float> before;
  for (const SurfaceArm& arm : arms) before.push_back(arm.setback);
  for (int32_t step = 0; step < kMaxRoadSteps; ++step) {
    const std::vector<bool> cramped = crampedMouths(arms, node.pos, radii, kMouthMargin);
    bool moved = false;
    for (size_t i = 0; i < arms.size(); ++i) {
      if (!cramped[i] || !(arms[i].setback < arms[i].maxSetback)) continue;
      arms[i].setback = std::min(arms[i].setback + kMouthStep, arms[i].maxSetback);
      moved = true;
    }
    if (!moved) break;
  }
  // An arm the room up to its cap leaves cramped goes back to where it was;
  // the others keep their moves where, with it back, they still turn
  // forward.
  for (size_t pass = 0; pass < arms.size(); ++pass) {
    const std::vector<bool> cramped = crampedMouths(arms, node.pos, radii, 0.0f);
    bool reverted = false;
    for (size_t i = 0; i < arms.size(); ++i)
      if (cramped[i] && arms[i].setback != before[i]) {
        arms[i].setback = before[i];
        reverted = true;
      }
    if (!reverted) break;
  }
}

}  // namespace

CurveFrame armFrame(const SurfaceArm& arm, float d) {
  if (arm.atStart) return arm.curve->frameAt(d);
  CurveFrame f = arm.curve->frameAt(arm.curve->length - d);
  f.tangent = -f.tangent;
  f.lateral = -f.lateral;
  return f;
}

Profile leavingProfile(const SurfaceArm& arm) {
  Profile p = arm.profile;
  if (!arm.atStart) p.reverse();
  return p;
}

void setEndKinds(GeoCache& cache, const std::vector<SurfaceArm>& arms, int32_t kind) {
  for (const SurfaceArm& arm : arms) {
    RoadGeo* geo = cache.findRoad(arm.road);
    if (!geo) continue;
    const float taken = std::min(arm.setback, arm.maxSetback);
    const float asked = arm.asked < 0.0f ? taken : arm.asked;
    if (arm.atStart) {
      geo->startSetback = taken + arm.cut;
      geo->startCut = arm.cut;
      geo->startKind = kind;
      geo->startAsked = asked;
    } else {
      geo->endSetback = taken + arm.cut;
      geo->endCut = arm.cut;
      geo->endKind = kind;
      geo->endAsked = asked;
    }
  }
}

RoundaboutRadii roundaboutRadii(const Node& node, const std::vector<SurfaceArm>& arms) {
  RoundaboutRadii r;
  r.r0 = std::max(node.islandRadius, 1.5f);
  r.r1 = r.r0 + 1.5f;
  float around = 0.0f;  // the arms' widths with room between them
  float half = 0.0f;    // the widest carriageway half
  for (const SurfaceArm& arm : arms) {
    around += arm.b1 - arm.b0 + 7.0f;
    half = std::max(half, std::max(arm.e1, -arm.e0));
  }
  r.R = std::max(
      {node.roundaboutRadius, around / 5.6548667f, r.r1 + std::clamp(1.3f * half, 5.5f, 11.0f)});
  return r;
}

float roundaboutSetback(const SurfaceArm& arm, vec3 centre, float radius, float cap) {
  if (cap <= 0.5f) return cap;
  auto clear = [&](vec3 p) { return glm::length(vec2(p.x - centre.x, p.z - centre.z)) >= radius; };
  for (int32_t m = 0; m < kMaxRoadSteps; ++m) {
    const float d = 0.5f + 0.25f * float(m);
    if (!(d < cap)) break;
    const CurveFrame f = armFrame(arm, d);
    if (clear(f.pos + f.lateral * arm.b0) && clear(f.pos + f.lateral * arm.b1) && clear(f.pos))
      return d;
  }
  return cap;
}

namespace {

// The node's arms, each capped at its share of its road.
std::vector<SurfaceArm> armsAt(const GeoCache& cache, const Network& network, const Node& node,
                               const std::function<bool(uint32_t)>& farEndFree) {
  std::vector<SurfaceArm> arms;
  for (uint32_t id : network.roadsAtNode(node.id)) {
    const Road* road = network.findRoad(id);
    if (!road || road->a == road->b) continue;
    const RoadGeo* geo = cache.findRoad(id);
    if (!geo) continue;
    if (road->a == node.id) arms.push_back(makeArm(*road, *geo, node, true, farEndFree(road->b)));
    if (road->b == node.id) arms.push_back(makeArm(*road, *geo, node, false, farEndFree(road->a)));
  }
  return arms;
}

// Each arm's cut at this end from the roundabout's plan.
void takeMouthCuts(const MouthPlan& plan, std::vector<SurfaceArm>& arms) {
  for (SurfaceArm& arm : arms)
    for (const MouthPlan::Cut& c : plan.cuts)
      if (c.road == arm.road) arm.cut = std::max(arm.atStart ? c.start : c.end, 0.0f);
}

// A node that trims no road back: a dead end, or two roads whose lanes
// run on through it.
bool trimsNothing(const GeoCache& cache, const Network& network, uint32_t id) {
  const int32_t degree = network.nodeDegree(id);
  if (degree == 1) return true;
  const Node* node = network.findNode(id);
  if (degree != 2 || !node || node->split) return false;
  std::vector<SurfaceArm> arms = armsAt(cache, network, *node, [](uint32_t) { return false; });
  if (arms.size() != 2) return false;
  if (arms[1].angle < arms[0].angle) std::swap(arms[0], arms[1]);
  Profile arriving = leavingProfile(arms[0]);
  arriving.reverse();
  return stripsLineUp(arriving, leavingProfile(arms[1]), kStripTolerance);
}

}  // namespace

std::vector<SurfaceArm> collectArms(const GeoCache& cache, const Network& network,
                                    const Node& node) {
  return armsAt(cache, network, node,
                [&](uint32_t far) { return trimsNothing(cache, network, far); });
}

void GeoCache::buildJunctionMesh(const Network& network, const Node& node) {
  setBuildContext(0, node.id, -1);
  // The pass makes the entries before it builds them on several threads.
  const auto it = junctions.find(node.id);
  JunctionMesh& junction = it != junctions.end() ? it->second : junctions[node.id];
  const ScratchBuild scratch(junction.mesh, surfaces);
  junction.outline.clear();
  junction.uploaded = false;
  // A node that stops being a roundabout must not keep its ring.
  junction.ringRadius = 0.0f;
  junction.cappedRoads.clear();
  junction.shortArms.clear();
  // A node that stops being a roundabout lets its plan go.
  std::shared_ptr<const MouthPlan> plan = std::move(junction.mouthPlan);

  JunctionLayout layout;
  layout.node = &node;
  layout.arms = collectArms(*this, network, node);
  std::vector<SurfaceArm>& arms = layout.arms;
  const size_t n = arms.size();
  if (n == 0) return;
  if (node.split) {
    setEndKinds(*this, arms, EndThrough);
    return;
  }
  if (n == 1) {
    // A road leaving the map at the grid edge continues in the neighbouring map.
    const Terrain& t = network.terrain;
    const vec2 far = t.maxCorner();
    const float x = node.pos.x;
    const float z = node.pos.z;
    const bool atEdge =
        t.contains(x, z, kTerrainEdge) &&
        (std::fabs(x - t.originX) <= kTerrainEdge || std::fabs(x - far.x) <= kTerrainEdge ||
         std::fabs(z - t.originZ) <= kTerrainEdge || std::fabs(z - far.y) <= kTerrainEdge);
    setEndKinds(*this, arms, atEdge ? EndThrough : EndOpen);
    return;
  }
  std::sort(arms.begin(), arms.end(),
            [](const SurfaceArm& a, const SurfaceArm& b) { return a.angle < b.angle; });

  int32_t kind = EndJunction;
  if (n == 2) {
    Profile arriving = leavingProfile(arms[0]);
    arriving.reverse();
    if (stripsLineUp(arriving, leavingProfile(arms[1]), kStripTolerance)) {
      setEndKinds(*this, arms, EndThrough);
      return;
    }
    const float w0 = arms[0].profile.totalWidth();
    const float w1 = arms[1].profile.totalWidth();
    const float setback = std::max(1.5f * std::fabs(w0 - w1), 3.0f);
    for (SurfaceArm& arm : arms) arm.setback = setback;
    takeShares(arms);
    kind = EndTransition;
  } else if (node.control == ControlRoundabout) {
    layout.roundabout = true;
    layout.radii = roundaboutRadii(node, arms);
    roundaboutSetbacks(node, layout.radii, arms, false);
    // Mouths held back by a share are searched again within it.
    if (takeShares(arms)) roundaboutSetbacks(node, layout.radii, arms, true);
    junction.mouthPlan = std::move(plan);
    if (junction.mouthPlan) takeMouthCuts(*junction.mouthPlan, arms);
  } else {
    ordinarySetbacks(node, arms);
    takeShares(arms);
    for (const SurfaceArm& arm : arms)
      if (arm.setback > arm.maxSetback) junction.shortArms.push_back(arm.road);
  }

  setEndKinds(*this, arms, kind);
  layout.mouths.resize(n);
  for (size_t i = 0; i < n; ++i) {
    SurfaceArm& arm = arms[i];
    arm.setback = std::min(arm.setback, arm.maxSetback) + arm.cut;
    ArmMouth& m = layout.mouths[i];
    m.frame = armFrame(arm, arm.setback);
    m.pe0 = m.frame.pos + m.frame.lateral * arm.e0;
    m.pe1 = m.frame.pos + m.frame.lateral * arm.e1;
    m.pb0 = m.frame.pos + m.frame.lateral * arm.b0;
    m.pb1 = m.frame.pos + m.frame.lateral * arm.b1;
  }
  if (layout.roundabout) {
    junction.ringRadius = layout.radii.R;
    for (const SurfaceArm& arm : arms)
      if (arm.capped) junction.cappedRoads.push_back(arm.road);
  }
  if (meshes) buildJunctionSurface(junction, network, layout);
}

}  // namespace tarvane
