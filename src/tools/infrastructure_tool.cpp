/*
 * Holds the rules for laying out barriers and tunnels on roads, for deciding which of two hits a
 * click goes to, and for the texts and heights shown about them. The functions keep no state and
 * leave the network and the cache unchanged: barrierLayout and undergroundTunnels return drafts
 * that the caller has to add to the map. undergroundTunnels supplies the test of one spot on a
 * road, and undergroundRuns samples it and joins the hits into stretches.
 */
#include "tools/infrastructure_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "geometry/geo_cache.h"
#include "tools/picking.h"

namespace tarvane {

// Compares with the middle of the curb edges and not with 0, which matters for a lopsided profile:
// with edges at -3 and 7 the middle is 2, so a click at 1 is on the left.
bool clickOnRightSide(const Profile& profile, float t) {
  float left = 0.0f, right = 0.0f;
  profile.curbEdges(left, right);
  return t > 0.5f * (left + right);
}

std::vector<Barrier> barrierLayout(const Network& network, const InfrastructureState& options,
                                   uint32_t road, float sA, float sB, float t) {
  std::vector<Barrier> out;
  const Road* r = network.findRoad(road);
  if (!r) return out;
  const bool right = clickOnRightSide(r->profile, t);
  std::vector<int32_t> lines;
  switch (options.barrierPlacement) {
    case PlaceBothEdges:
      lines = {LineLeftEdge, LineRightEdge};
      break;
    case PlaceLeftEdge:
      lines = {LineLeftEdge};
      break;
    case PlaceRightEdge:
      lines = {LineRightEdge};
      break;
    case PlaceMedian:
      lines = {LineMedian};
      break;
    case PlaceNearestCurb:
      lines = {right ? LineRightCurb : LineLeftCurb};
      break;
    // Covers PlaceNearestEdge and also a value outside the enum.
    default:
      lines = {right ? LineRightEdge : LineLeftEdge};
      break;
  }
  for (const int32_t line : lines) {
    Barrier b;
    b.road = road;
    b.kind = options.barrierType;
    // The two clicks may come in either order; the barrier runs from the smaller s to the larger.
    b.s0 = std::min(sA, sB);
    b.s1 = std::max(sA, sB);
    b.line = line;
    // The inset points to the road's middle from either side.
    if (line == LineLeftEdge || line == LineLeftCurb)
      b.shift = options.barrierShift;
    else if (line == LineRightEdge || line == LineRightCurb)
      b.shift = -options.barrierShift;
    out.push_back(b);
  }
  return out;
}

void toggleId(std::vector<uint32_t>& list, uint32_t id) {
  const auto it = std::find(list.begin(), list.end(), id);
  if (it != list.end())
    list.erase(it);
  else
    list.push_back(id);
}

// With a slack of 0.5 an item at 50.3 m still beats a road at 50 m, while one at 50.6 m loses.
bool itemBeatsRoad(const PickHit& item, const PickHit& road, float slack) {
  if (item.kind == ItemNone) return false;
  return road.kind == ItemNone || item.dist <= road.dist + slack;
}

// A tie goes to the node. A handle 300 m away reports -700 and so beats a road at 250 m.
bool trafficRoadWins(const PickHit& node, const PickHit& road) {
  if (node.kind == ItemNone) return road.kind != ItemNone;
  if (road.kind == ItemNone) return false;
  return node.dist > road.dist && node.dist > -100.0f;
}

// The road is compared first, since positions on different roads say nothing about a length. The
// second click may lie on either side of the first, and exactly 4 m is accepted.
const char* tunnelEndRefusal(uint32_t pendingRoad, float pendingS, uint32_t road, float s) {
  if (road != pendingRoad) return "End the tunnel on the same road";
  if (std::fabs(s - pendingS) < kMinTunnelLength) return "A tunnel is at least 4 m long";
  return nullptr;
}

}  // namespace tarvane

namespace tarvane {

// On a 100 m road with underground samples from 20 to 30 m the run is 10 m long, passes the 8 m
// limit and comes out as (18, 32). Samples from 20 to 26 m give only 6 m and are dropped.
std::vector<vec2> undergroundRuns(float length, const std::function<bool(float)>& underground) {
  std::vector<vec2> runs;
  if (!(length > 0.0f)) return runs;
  bool open = false;
  float start = 0.0f;
  auto close = [&](float end) {
    open = false;
    if (end - start >= 8.0f)
      runs.push_back(vec2(std::max(start - 2.0f, 0.0f), std::min(end + 2.0f, length)));
  };
  for (int32_t i = 0; i < kMaxRoadSteps; ++i) {
    const float t = std::min(2.0f * float(i), length);
    const bool under = underground(t);
    if (under && !open) {
      open = true;
      start = t;
    } else if (!under && open) {
      close(t - 2.0f);
    }
    if (t >= length) {
      if (open) close(t);
      break;
    }
  }
  return runs;
}

std::vector<Tunnel> undergroundTunnels(const Network& network, const GeoCache& cache,
                                       float diameter) {
  std::vector<Tunnel> out;
  for (const Road& road : network.roads) {
    const RoadGeo* geo = cache.findRoad(road.id);
    if (!geo) continue;
    // Used only for the crown test below.
    const float d = diameter > 0.0f ? diameter : road.profile.totalWidth() + 2.0f;
    const float half = d / 2.0f;
    std::vector<vec2> covered;
    for (const Tunnel& t : network.tunnels)
      if (t.road == road.id)
        covered.push_back(vec2(std::min(t.s0, t.s1) - 1.0f, std::max(t.s0, t.s1) + 1.0f));
    auto underground = [&](float t) {
      const CurveFrame f = geo->curve.frameAt(t);
      // For a 12 m tunnel on a road at height 50 the ground has to be higher than 55.7 m.
      const float crown = f.pos.y + half - 0.3f;
      if (!(network.terrain.heightAt(f.pos.x, f.pos.z) > crown)) return false;
      // Stretches that already have a tunnel count as open, so a repeated scan does not propose
      // them again.
      for (const vec2& c : covered)
        if (c.x <= t && t <= c.y) return false;
      return true;
    };
    for (const vec2& run : undergroundRuns(geo->curve.length, underground)) {
      Tunnel t;
      t.road = road.id;
      t.s0 = run.x;
      t.s1 = run.y;
      // Stores the option and not the computed d, so that 0 keeps its meaning of following the
      // road's width.
      t.diameter = diameter;
      t.autoPlaced = false;
      out.push_back(t);
    }
  }
  return out;
}

}  // namespace tarvane

namespace tarvane {

// Positions 30.4 and 12.0 read as 18 m long, from 12.0 to 30.4 m.
std::string spanSummary(float s0, float s1) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.0f m long, from %.1f to %.1f m along the road",
                std::fabs(s1 - s0), std::min(s0, s1), std::max(s0, s1));
  return buf;
}

bool pierHeight(const Network& network, const GeoCache& cache, const Pier& pier, float& height) {
  vec3 top, foot, tangent, lateral;
  float radius = 0.0f;
  if (!pierPose(network, cache, pier, top, foot, tangent, lateral, radius)) return false;
  // A top below the ground reads as height 0.
  height = std::max(0.0f, top.y - foot.y);
  return true;
}

}  // namespace tarvane
