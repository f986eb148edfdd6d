/*
 * Answers lane questions for the route searches and other callers: direction, width and centre
 * points of a lane, which lane lies under a point, and which movements lead on from a node. The
 * geometric part works in road coordinates, s along the centre curve and t across it, and reads
 * lane edges from the profile at that s. The movement part runs through nodeLists, which serves a
 * node's connections from this graph's own maps or from tables shared between graphs, with the
 * curve lengths beside them. The network and the geometry cache must be set before any call, and
 * must not change while the graph is in use.
 */
#include "geometry/lane_graph.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <glm/geometric.hpp>

#include "geometry/lane_steps.h"
#include "geometry/parallel.h"
#include "model/enums.h"
#include "model/plan_geometry.h"

// Lanes and the movements between them; the routes are in lane_route.cpp
// and lane_route_directed.cpp, their two searches in lane_route_search.h.

namespace tarvane {

namespace {

// A floor on the caller's step, so a zero or negative step cannot divide by zero or flip the
// count's sign.
constexpr float kMinStep = 0.2f;         // lane points at least this far apart
constexpr float kEdgeSlack = 0.3f;       // a point this far off a road still lies on it
constexpr float kMaxHeightGap = 1.5f;    // above or below a road surface
constexpr float kMinLocateLane = 0.05f;  // narrower lanes hold no point
constexpr float kJunctionHeight = 3.0f;  // a junction holds points this near its node's height
constexpr float kMinChangeWidth = 2.0f;  // a lane narrower than this cannot be changed into

// The sum of the straight chords between points; an empty curve or a single point gives 0.
float polylineLength(const std::vector<vec3>& curve) {
  float length = 0.0f;
  for (size_t i = 1; i < curve.size(); ++i) length += glm::length(curve[i] - curve[i - 1]);
  return length;
}

}  // namespace

// ---- Lanes ----------------------------------------------------------------

int32_t LaneGraph::laneDir(uint32_t road, int32_t lane) const {
  const Road* r = network->findRoad(road);
  if (!r || lane < 0 || size_t(lane) >= r->profile.lanes.size()) return 0;
  return r->profile.lanes[size_t(lane)].dir;
}

float LaneGraph::laneWidth(uint32_t road, int32_t lane, float s) const {
  const Road* r = network->findRoad(road);
  if (!r) return 0.0f;
  return r->profile.laneWidthAt(lane, s);
}

// Both ends are written even when the setbacks overlap: 10 m of curve with setbacks of 6 and 5 m
// gives s0 = 6, s1 = 5 and false.
bool LaneGraph::drivableRange(uint32_t road, float& s0, float& s1) const {
  const RoadGeo* g = geo->findRoad(road);
  if (!g) return false;
  s0 = g->startSetback;
  s1 = g->curve.length - g->endSetback;
  return s0 < s1;
}

std::vector<vec3> LaneGraph::lanePoints(uint32_t road, int32_t lane, float s0, float s1, float step,
                                        float lift) const {
  std::vector<vec3> out;
  const Road* r = network->findRoad(road);
  const RoadGeo* g = r ? geo->findRoad(road) : nullptr;
  // g is null for a missing road too, so this one test also guards the use of r.
  if (!g || lane < 0 || size_t(lane) >= r->profile.lanes.size()) return out;
  float lo = 0.0f;
  float hi = 0.0f;
  drivableRange(road, lo, hi);
  // Written so that a NaN or huge span still gives a bounded count.
  const float steps = std::ceil(std::fabs(s1 - s0) / std::max(step, kMinStep));
  // At least 1, because the loop divides by n. A 10 m span with a step of 3 gives ceil(3.33) = 4
  // pieces, so five points 2.5 m apart.
  const int32_t n = !(steps >= 1.0f)               ? 1
                    : steps > float(kMaxRoadSteps) ? kMaxRoadSteps
                                                   : int32_t(steps);
  const Profile& p = r->profile;
  std::vector<float> b;
  out.reserve(size_t(n) + 1);
  for (int32_t i = 0; i <= n; ++i) {
    // The difference keeps its sign, so s0 = 10, s1 = 4 and a step of 3 yields 10, 7, 4: points in
    // travel order for a lane driven against the road.
    float s = s0 + float(i) * (s1 - s0) / float(n);
    // Clamped by hand since lo can exceed hi on a road whose setbacks overlap, which std::clamp
    // does not allow.
    s = s > hi ? hi : std::max(s, lo);
    p.boundariesAt(s, b);
    // Lane i lies between boundaries i and i + 1, so its centre is their mean.
    const float t = (b[size_t(lane)] + b[size_t(lane) + 1]) / 2.0f;
    const CurveFrame f = g->curve.frameAt(s);
    out.push_back(f.pos + t * f.lateral + vec3(0.0f, p.laneHeightAt(s, t) + lift, 0.0f));
  }
  return out;
}

// Scores every road near the point and keeps the lowest score; junction surfaces are tried only
// when no road holds the point.
bool LaneGraph::locate(vec3 point, vec3 heading, LaneLocation& out) const {
  out = LaneLocation{};
  bool found = false;
  float best = 1e9f;
  std::vector<float> b;
  // The cache's roads in id order, so that ties always go the same way.
  for (const Road& road : network->roads) {
    const RoadGeo* g = geo->findRoad(road.id);
    if (!g || road.profile.lanes.empty()) continue;
    // A cheap plan test ahead of the projection onto the curve. Height is left to the surface test
    // below, since a road may climb.
    if (point.x < g->boundsMin.x - 2.0f || point.x > g->boundsMax.x + 2.0f ||
        point.z < g->boundsMin.z - 2.0f || point.z > g->boundsMax.z + 2.0f)
      continue;
    float t = 0.0f;
    const float s = g->curve.project(point, nullptr, &t);
    const float lo = g->startSetback;
    const float hi = g->curve.length - g->endSetback;
    if (s < lo - kEdgeSlack || s > hi + kEdgeSlack) continue;
    const Profile& p = road.profile;
    p.boundariesAt(s, b);
    const size_t n = p.lanes.size();
    if (t < b[0] - kEdgeSlack || t > b[n] + kEdgeSlack) continue;
    const CurveFrame f = g->curve.frameAt(s);
    const float surface = f.pos.y + t * f.lateral.y + p.laneHeightAt(s, t);
    const float dh = std::fabs(point.y - surface);
    if (dh > kMaxHeightGap) continue;
    // Metres past the outer edge plus the height gap: 0.2 m outside and 0.5 m above scores 0.7.
    // Where roads pass over one another, the surface nearest in height wins.
    const float score = std::max({0.0f, b[0] - t, t - b[n]}) + dh;
    // Negated so that a NaN score is refused as well as a tie.
    if (!(score < best)) continue;
    best = score;

    int32_t lane = -1;
    // On a shared boundary the lower index wins: with edges -3.5, 0, 3.5 and t = 0 the lane is 0.
    for (size_t i = 0; i < n && lane < 0; ++i)
      if (b[i + 1] - b[i] >= kMinLocateLane && b[i] <= t && t <= b[i + 1]) lane = int32_t(i);
    // The point is in the edge slack or on a lane too narrow to hold it, so the lane with the
    // closest edge takes it. With edges 0, 0.02, 3.5 and t = 0.01, lane 0 is skipped and lane 1 is
    // chosen.
    if (lane < 0) {
      float nearest = 1e30f;
      for (size_t i = 0; i < n; ++i) {
        if (b[i + 1] - b[i] < kMinLocateLane) continue;
        const float d = std::min(std::fabs(t - b[i]), std::fabs(t - b[i + 1]));
        if (d < nearest) {
          nearest = d;
          lane = int32_t(i);
        }
      }
    }
    if (lane < 0) continue;
    const ProfileLane& pl = p.lanes[size_t(lane)];
    out.road = road.id;
    out.lane = lane;
    out.s = s;
    out.t = t;
    // Only the plan directions count; a heading square to the road, or a zero one, reads as +1.
    out.travel = f.tangent.x * heading.x + f.tangent.z * heading.z >= 0.0f ? 1 : -1;
    out.laneDir = pl.dir;
    out.drivable = pl.isDrivable() ? 1 : 0;
    // A lane with dir 0 has no direction to break, so it is not wrong-way.
    out.wrongWay = pl.isDrivable() && pl.dir != 0 && pl.dir != out.travel ? 1 : 0;
    out.junction = 0;
    found = true;
  }
  if (found) return true;
  // The first matching node in table order is taken; road stays 0 and lane -1.
  for (const Node& node : network->nodes) {
    const JunctionMesh* j = geo->findJunction(node.id);
    if (!j || j->outline.size() < 3 || std::fabs(node.pos.y - point.y) > kJunctionHeight) continue;
    if (pointInOutline(j->outline, point)) {
      out.junction = node.id;
      return true;
    }
  }
  return false;
}

bool LaneGraph::canChangeLane(uint32_t road, int32_t from, int32_t to, float s) const {
  const Road* r = network->findRoad(road);
  return r && canChangeLaneOn(*r, from, to, s);
}

// One lane at a time, into a drivable lane of the same dir. The lane being left need not be
// drivable, so a vehicle can get off it.
bool LaneGraph::canChangeLaneOn(const Road& r, int32_t from, int32_t to, float s) const {
  if (std::abs(to - from) != 1) return false;
  const int32_t n = int32_t(r.profile.lanes.size());
  if (from < 0 || to < 0 || from >= n || to >= n) return false;
  const ProfileLane& a = r.profile.lanes[size_t(from)];
  const ProfileLane& b = r.profile.lanes[size_t(to)];
  if (!b.isDrivable() || a.dir != b.dir) return false;
  if (r.profile.laneWidthAt(to, s) < kMinChangeWidth) return false;
  // The line between two neighbours goes by the higher lane index, so 1 to 2 and 2 to 1 both read
  // mark 2.
  switch (r.profile.markAt(std::max(from, to), s)) {
    case MarkNone:
    case MarkDashedWhite:
    case MarkShortDashWhite:
    case MarkDashedYellow:
      return true;
    // The dashed half faces the lane with the higher index.
    case MarkSolidDashedWhite:
    case MarkSolidDashedYellow:
      // Crossing is allowed towards the lower index only: 2 to 1 passes, 1 to 2 does not. The next
      // pair of marks is the mirror case.
      return from >= to;
    case MarkDashedSolidWhite:
    case MarkDashedSolidYellow:
      return from < to;
    default:
      return false;
  }
}

// ---- Movements --------------------------------------------------------------

const std::vector<LaneConnection>& LaneGraph::nodeConnections(uint32_t node) {
  const std::vector<LaneConnection>* list = nullptr;
  const std::vector<float>* lengths = nullptr;
  nodeLists(node, list, lengths);
  return *list;
}

// The graph's own map is looked up first, which is what lets lists put in by hand override the
// shared ones. A node the shared tables cannot place falls through to a list computed here.
void LaneGraph::nodeLists(uint32_t node, const std::vector<LaneConnection>*& list,
                          const std::vector<float>*& lengths) {
  auto it = connections.find(node);
  if (it == connections.end() && shared_) {
    // Must come before tables_ is read, as the tables are made again along with the route index.
    prepareRouteIndex();
    const Node* n = network->findNode(node);
    // Shared lists are stored by the node's position in the network's table, not by its id.
    if (n && tables_ && size_t(n - network->nodes.data()) < tables_->lists.size()) {
      sharedLists(size_t(n - network->nodes.data()), node, list, lengths);
      return;
    }
  }
  if (it == connections.end()) {
    it = connections.emplace(node, laneConnections(*network, *geo, node, false, false)).first;
    std::vector<float>& fresh = connectionLengths[node];
    fresh.clear();
    for (const LaneConnection& c : it->second) fresh.push_back(polylineLength(c.curve));
  }
  std::vector<float>& own = connectionLengths[node];
  // Lists put in by hand come without their lengths.
  if (own.size() != it->second.size()) {
    own.clear();
    for (const LaneConnection& c : it->second) own.push_back(polylineLength(c.curve));
  }
  // References into an unordered_map survive rehashing, so these pointers stay good while other
  // nodes are added.
  list = &it->second;
  lengths = &own;
}

void LaneGraph::sharedLists(size_t position, uint32_t node,
                            const std::vector<LaneConnection>*& list,
                            const std::vector<float>*& lengths) const {
  // Whoever asks first works the lists out; a thread that loses the race to
  // publish its own drops them.
  std::atomic<const LaneTables::Lists*>& slot = tables_->lists[position];
  // Acquire pairs with the release of the publishing exchange, so a list seen here is seen
  // complete.
  const LaneTables::Lists* found = slot.load(std::memory_order_acquire);
  if (!found) {
    auto fresh = std::make_unique<LaneTables::Lists>();
    fresh->list = laneConnections(*network, *geo, node, false, false);
    for (const LaneConnection& c : fresh->list) fresh->lengths.push_back(polylineLength(c.curve));
    // On success the slot takes ownership from fresh; on failure the exchange loads the winner
    // into found, and fresh frees the losing copy.
    if (slot.compare_exchange_strong(found, fresh.get(), std::memory_order_acq_rel))
      found = fresh.release();
  }
  list = &found->list;
  lengths = &found->lengths;
}

void LaneGraph::fillSharedLists() const {
  const std::vector<Node>& nodes = network->nodes;
  // The loop indexes the slots by node position, so the two tables must be equally long.
  if (!tables_ || tables_->lists.size() != nodes.size()) return;
  // Each node's lists are its own: the threads share the work out, and the
  // lists are the same whichever thread works them out. A topology scope
  // is the calling thread's alone: with one, it keeps the work.
  forEachIndex(nodes.size(), currentTopologyIndex() ? 1 : geo->threads, [&](size_t i) {
    // A repeated id's lists sit where the lookup by id finds them.
    const std::vector<LaneConnection>* list = nullptr;
    const std::vector<float>* lengths = nullptr;
    // Called for its effect of publishing the lists; the returned pointers are dropped.
    if (network->findNode(nodes[i].id) == &nodes[i]) sharedLists(i, nodes[i].id, list, lengths);
  });
}

// Each step copies its curve, so the result does not depend on the graph's lists afterwards.
std::vector<LaneStep> LaneGraph::successors(const LaneState& state) {
  std::vector<LaneStep> steps;
  visitSuccessors(state, [&steps](const LaneState& to, uint32_t node, uint8_t turn,
                                  const std::vector<vec3>& curve) {
    steps.push_back(LaneStep{to.road, to.lane, to.dir, node, turn, curve});
  });
  return steps;
}

// Narrows the search's own walk to what outside callers need, dropping curve length and road
// position. The visitor gets the curve by reference and should copy it to keep it.
void LaneGraph::visitSuccessors(const LaneState& state, const StepVisitor& visit) {
  forEachSuccessor(state, [&visit](const LaneState& to, uint32_t node, uint8_t turn,
                                   const std::vector<vec3>* curve, float,
                                   int32_t) { visit(to, node, turn, *curve); });
}

}  // namespace tarvane
