#include "export/lanelet_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/geometric.hpp>
#include <map>
#include <utility>
#include <vector>

#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "model/enums.h"
#include "model/network.h"

namespace tarvane {

namespace {

// Plan positions of both ends of a bound pair on a 2 cm grid; heights are
// ignored so that lanelets meeting on slopes still link.
using EdgeKey = std::array<int64_t, 4>;

EdgeKey edgeKey(vec3 left, vec3 right) {
  return {std::llround(50.0 * double(left.x)), std::llround(50.0 * double(left.z)),
          std::llround(50.0 * double(right.x)), std::llround(50.0 * double(right.z))};
}

bool laneletLaneAt(const Profile& profile, int32_t lane, bool includeSidewalks) {
  if (lane < 0 || size_t(lane) >= profile.lanes.size()) return false;
  return isLaneletLane(profile.lanes[size_t(lane)].type, includeSidewalks);
}

void addRoadLanelets(const Road& road, const RoadGeo& geo, bool includeSidewalks,
                     LaneletModel& model) {
  const Profile& profile = road.profile;
  const float u = geo.curve.length - geo.startSetback - geo.endSetback;
  if (!(u >= 0.5f)) return;  // also refuses a length that is not a number
  const int32_t k =
      int32_t(std::min(double(kMaxRoadSteps), std::max(1.0, std::ceil(0.5 * double(u)))));
  const int32_t n = int32_t(profile.lanes.size());
  const size_t first = model.boundaries.size();
  model.boundaries.resize(first + size_t(n) + 1);
  for (int32_t b = 0; b <= n; ++b) {
    LaneletBoundary& boundary = model.boundaries[first + size_t(b)];
    boundary.points.reserve(size_t(k) + 1);
    boundary.mark = size_t(b) < profile.marks.size() ? profile.marks[size_t(b)] : MarkNone;
    boundary.roadBorder = laneletLaneAt(profile, b - 1, includeSidewalks) !=
                          laneletLaneAt(profile, b, includeSidewalks);
  }
  std::vector<float> offsets;
  for (int32_t i = 0; i <= k; ++i) {
    const float s = geo.startSetback + u * float(i) / float(k);
    const CurveFrame f = geo.curve.frameAt(s);
    profile.boundariesAt(s, offsets);
    for (int32_t b = 0; b <= n; ++b)
      model.boundaries[first + size_t(b)].points.push_back(f.pos + f.lateral * offsets[size_t(b)]);
  }
  for (int32_t i = 0; i < n; ++i) {
    const ProfileLane& lane = profile.lanes[size_t(i)];
    if (!isLaneletLane(lane.type, includeSidewalks)) continue;
    Lanelet l;
    l.road = road.id;
    l.lane = i;
    l.type = lane.type;
    l.speed = lane.speed;
    const int32_t lo = int32_t(first) + i;
    const int32_t hi = lo + 1;
    const LaneletBoundary& left = model.boundaries[size_t(lo)];
    const LaneletBoundary& right = model.boundaries[size_t(hi)];
    if (lane.dir >= 0) {
      l.left = left.points;
      l.right = right.points;
      l.leftBoundary = lo;
      l.rightBoundary = hi;
      l.leftMark = left.mark;
      l.rightMark = right.mark;
    } else {
      l.left.assign(right.points.rbegin(), right.points.rend());
      l.right.assign(left.points.rbegin(), left.points.rend());
      l.leftBoundary = hi;
      l.rightBoundary = lo;
      l.leftMark = right.mark;
      l.rightMark = left.mark;
      l.leftReversed = l.rightReversed = true;
    }
    model.lanelets.push_back(std::move(l));
  }
}

// Neighbours among the road lanelets [begin, end) of one road. They are in
// lane order, so a neighbouring lane can only be the lanelet just before or
// just after.
void linkNeighbours(const Road& road, size_t begin, size_t end, LaneletModel& model) {
  for (size_t ia = begin; ia < end; ++ia) {
    Lanelet& a = model.lanelets[ia];
    const int32_t dirA = road.profile.lanes[size_t(a.lane)].dir;
    for (const size_t ib : {ia - 1, ia + 1}) {
      if (ib < begin || ib >= end) continue;  // ia - 1 wraps round at 0
      const Lanelet& b = model.lanelets[ib];
      if (std::abs(b.lane - a.lane) != 1) continue;
      const int32_t dirB = road.profile.lanes[size_t(b.lane)].dir;
      // dir 0 is driven along s like a positive dir, so it is the side of s
      // that decides whether the bounds run the same way.
      const bool same = (dirA < 0) == (dirB < 0);
      if ((b.lane < a.lane) != (dirA < 0)) {
        a.leftNeighbour = int32_t(ib);
        a.leftSameDirection = same;
      } else {
        a.rightNeighbour = int32_t(ib);
        a.rightSameDirection = same;
      }
    }
  }
}

// Where a road meets a junction: its frame and all its lane boundaries
// there; found false when the road or its geometry is missing.
struct RoadEndCut {
  bool found = false;
  CurveFrame frame;
  std::vector<float> offsets;
};

RoadEndCut roadEndCut(const Network& network, const GeoCache& cache, uint32_t road, bool atEnd) {
  RoadEndCut cut;
  const Road* r = network.findRoad(road);
  const RoadGeo* geo = r ? cache.findRoad(road) : nullptr;
  if (!geo) return cut;
  const float s = atEnd ? geo->curve.length - geo->endSetback : geo->startSetback;
  cut.found = true;
  cut.frame = geo->curve.frameAt(s);
  r->profile.boundariesAt(s, cut.offsets);
  return cut;
}

void cutBorderPoints(const RoadEndCut& cut, int32_t lane, bool atEnd, bool fromSide, vec3& left,
                     vec3& right) {
  const int32_t last = int32_t(cut.offsets.size()) - 1;
  const CurveFrame& f = cut.frame;
  const vec3 p0 = f.pos + f.lateral * cut.offsets[size_t(std::clamp(lane, 0, last))];
  const vec3 p1 = f.pos + f.lateral * cut.offsets[size_t(std::clamp(lane + 1, 0, last))];
  // Leaving at the end or entering at the start runs along s: boundary lane
  // is then on the left.
  const bool alongS = fromSide ? atEnd : !atEnd;
  left = alongS ? p0 : p1;
  right = alongS ? p1 : p0;
}

void addJunctionLanelets(const Network& network, const GeoCache& cache, const Node& node,
                         bool includeSidewalks, LaneletModel& model) {
  // The boundaries of every road end, worked out once: a wide road has a
  // connection for each of its many lanes.
  std::map<std::pair<uint32_t, bool>, RoadEndCut> cuts;
  auto cutAt = [&](uint32_t road, bool atEnd) -> const RoadEndCut& {
    auto it = cuts.find({road, atEnd});
    if (it == cuts.end())
      it = cuts.emplace(std::pair(road, atEnd), roadEndCut(network, cache, road, atEnd)).first;
    return it->second;
  };
  for (const LaneConnection& c : laneConnections(network, cache, node.id, false, false)) {
    const size_t m = c.curve.size();
    if (m < 2) continue;
    const Road* from = network.findRoad(c.fromRoad);
    if (!from || !network.findRoad(c.toRoad)) continue;
    if (!laneletLaneAt(from->profile, c.fromLane, includeSidewalks)) continue;
    const RoadEndCut& fromCut = cutAt(c.fromRoad, c.fromAtEnd != 0);
    const RoadEndCut& toCut = cutAt(c.toRoad, c.toAtEnd != 0);
    if (!fromCut.found || !toCut.found) continue;
    vec3 fl, fr, tl, tr;
    cutBorderPoints(fromCut, c.fromLane, c.fromAtEnd != 0, true, fl, fr);
    cutBorderPoints(toCut, c.toLane, c.toAtEnd != 0, false, tl, tr);
    std::vector<float> a(m, 0.0f);
    for (size_t j = 1; j < m; ++j) a[j] = a[j - 1] + glm::length(c.curve[j] - c.curve[j - 1]);
    const float total = std::max(0.001f, a[m - 1]);
    const float w0 = glm::length(fr - fl);
    const float w1 = glm::length(tr - tl);
    Lanelet l;
    l.left.resize(m);
    l.right.resize(m);
    for (size_t j = 0; j < m; ++j) {
      const vec3 d = c.curve[std::min(j + 1, m - 1)] - c.curve[j == 0 ? 0 : j - 1];
      const float g = std::sqrt(d.x * d.x + d.z * d.z);
      const vec3 normal = g > 1e-6f ? vec3(-d.z / g, 0.0f, d.x / g) : vec3(1.0f, 0.0f, 0.0f);
      const float h = 0.5f * (w0 + (w1 - w0) * a[j] / total);
      l.left[j] = c.curve[j] - normal * h;
      l.right[j] = c.curve[j] + normal * h;
    }
    // Pin both ends onto the roads' trimmed edges so the keys meet exactly.
    const vec3 dl0 = fl - l.left[0], dl1 = tl - l.left[m - 1];
    const vec3 dr0 = fr - l.right[0], dr1 = tr - l.right[m - 1];
    for (size_t j = 0; j < m; ++j) {
      const float t = a[j] / total;
      l.left[j] += (1.0f - t) * dl0 + t * dl1;
      l.right[j] += (1.0f - t) * dr0 + t * dr1;
    }
    // Rounding of the blend must not move the ends off the edge points.
    l.left.front() = fl;
    l.right.front() = fr;
    l.left.back() = tl;
    l.right.back() = tr;
    const ProfileLane& lane = from->profile.lanes[size_t(c.fromLane)];
    l.road = c.fromRoad;
    l.node = node.id;
    l.lane = c.fromLane;
    l.type = lane.type;
    l.speed = lane.speed;
    l.leftMark = l.rightMark = MarkNone;
    l.turn = c.turn;
    model.lanelets.push_back(std::move(l));
  }
}

void linkSuccessors(LaneletModel& model) {
  std::map<EdgeKey, std::vector<int32_t>> starts;
  for (size_t i = 0; i < model.lanelets.size(); ++i) {
    const Lanelet& l = model.lanelets[i];
    if (l.left.empty() || l.right.empty()) continue;
    starts[edgeKey(l.left.front(), l.right.front())].push_back(int32_t(i));
  }
  for (size_t j = 0; j < model.lanelets.size(); ++j) {
    Lanelet& l = model.lanelets[j];
    if (l.left.empty() || l.right.empty()) continue;
    const auto it = starts.find(edgeKey(l.left.back(), l.right.back()));
    if (it == starts.end()) continue;
    for (const int32_t i : it->second) {
      if (size_t(i) == j) continue;
      l.successors.push_back(i);
      model.lanelets[size_t(i)].predecessors.push_back(int32_t(j));
    }
  }
}

}  // namespace

bool junctionBorderPoints(const Network& network, const GeoCache& cache, uint32_t road,
                          int32_t lane, bool atEnd, bool fromSide, vec3& left, vec3& right) {
  const RoadEndCut cut = roadEndCut(network, cache, road, atEnd);
  if (!cut.found) return false;
  cutBorderPoints(cut, lane, atEnd, fromSide, left, right);
  return true;
}

LaneletModel buildLaneletModel(const Network& network, const GeoCache& cache,
                               bool includeSidewalks) {
  const TopologyScope scope(network);
  LaneletModel model;
  for (const Road& road : network.roads) {
    const RoadGeo* geo = cache.findRoad(road.id);
    if (!geo) continue;
    const size_t begin = model.lanelets.size();
    addRoadLanelets(road, *geo, includeSidewalks, model);
    linkNeighbours(road, begin, model.lanelets.size(), model);
  }
  for (const Node& node : network.nodes)
    if (node.isJunction(network))
      addJunctionLanelets(network, cache, node, includeSidewalks, model);
  linkSuccessors(model);
  return model;
}

}  // namespace tarvane
