/*
 * Builds the road graph in the map from OpenStreetMap ways in two stages that share one OsmBuild.
 * The roundabout stage must run first: it merges ring ways into single nodes, records which file
 * nodes belong to them and removes those ways from the list. The road stage then counts how often
 * each node is used, cuts the remaining ways at shared nodes, thins each piece and adds it as a
 * road. Road pieces store indices into the way list, so it must not be reordered or shortened
 * afterwards.
 */
#include "import/osm_graph.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <utility>

#include "model/enums.h"

namespace tarvane {

namespace {

// Control points closer than this to the thinned line are dropped.
constexpr float kOsmThinTolerance = 0.4f;

bool osmRoundaboutJunction(const OsmWay& way) {
  const std::string& junction = osmTag(way.tags, "junction");
  return junction == "roundabout" || junction == "circular";
}

// Turns one way into roads: cuts it into pieces and makes a road of each.
class OsmWayRoads {
 public:
  OsmWayRoads(OsmBuild& build, size_t wayIndex) : b_(build), wayIndex_(wayIndex) {}

  void run() {
    const OsmWay& way = b_.ways[wayIndex_];
    const OsmHighwayClass* cls = osmHighwayClass(osmTag(way.tags, "highway"), true);
    if (!cls) return;
    const bool oneWay = osmOneWay(way.tags, *cls);
    std::vector<int64_t> refs = way.refs;
    // A value of -1 means traffic runs against the node order; only the local copy is turned, so
    // the way itself keeps its order.
    if (osmTag(way.tags, "oneway") == "-1") std::reverse(refs.begin(), refs.end());
    profile_ = osmRoadProfile(way, *cls, oneWay);
    lights_ = cls->rank >= 5 && cls->rank <= 7;
    for (size_t i = 0; i < refs.size(); ++i) {
      const int64_t ref = refs[i];
      // A node outside the box ends the piece at the last node inside; the next node inside starts
      // a new one.
      if (!b_.insideBox(b_.nodes.at(ref).position)) {
        flush(false);
        continue;
      }
      piece_.push_back(ref);
      if (i == 0 || i + 1 == refs.size()) continue;
      const auto use = b_.uses.find(ref);
      if ((use != b_.uses.end() && use->second >= 2) || b_.roundaboutOf.count(ref)) {
        flush(false);
        // The cut node also opens the next piece, so both roads meet at the same map node.
        piece_.push_back(ref);
      }
    }
    // If the way ends outside the box, the piece is already empty here and no road of the way is
    // marked last.
    flush(true);
  }

 private:
  // All nodes of a roundabout lead to its one map node; others are created on first use and
  // remembered, which is what joins roads of different ways.
  uint32_t mapNode(int64_t ref) {
    if (const auto it = b_.roundaboutOf.find(ref); it != b_.roundaboutOf.end())
      return b_.roundabouts[size_t(it->second)].node;
    if (const auto it = b_.mapped.find(ref); it != b_.mapped.end()) return it->second;
    const uint32_t id = b_.net.addNode(b_.nodes.at(ref).position);
    if (id != 0) b_.mapped.emplace(ref, id);
    return id;
  }

  void flush(bool last) {
    if (piece_.size() >= 2) makeRoad(last);
    piece_.clear();
  }

  void makeRoad(bool last) {
    const uint32_t a = mapNode(piece_.front());
    const uint32_t b = mapNode(piece_.back());
    // A piece that returns to its own map node, such as one with both ends on the same roundabout,
    // makes no road.
    if (a == 0 || b == 0 || a == b) return;
    points_.clear();
    for (const int64_t ref : piece_) points_.push_back(b_.nodes.at(ref).position);
    keep_.assign(points_.size(), false);
    simplifyPolyline(points_, 0, points_.size() - 1, kOsmThinTolerance, keep_);
    const uint32_t id = b_.net.addRoad(a, b, profile_);
    if (id == 0) return;
    // Relies on addRoad putting the new road at the back of the list.
    Road& road = b_.net.roads.back();
    for (size_t i = 1; i + 1 < points_.size(); ++i)
      if (keep_[i] && !b_.roundaboutOf.count(piece_[i])) road.ctrl.push_back(points_[i]);
    road.lightsRight = lights_;
    b_.pieces.push_back({id, wayIndex_, first_, last});
    first_ = false;
    ++b_.stats.roads;
  }

  OsmBuild& b_;
  size_t wayIndex_;
  Profile profile_;
  bool lights_ = false;
  // Cleared only when a road is made, so a dropped first piece leaves the mark to the next.
  bool first_ = true;
  std::vector<int64_t> piece_;
  std::vector<vec3> points_;
  std::vector<bool> keep_;
};

}  // namespace

bool OsmBuild::insideBox(vec3 p) const {
  // A box that is not finite holds nothing: no node would be placed sanely in it.
  return std::isfinite(halfX) && std::isfinite(halfZ) && std::abs(p.x) <= halfX &&
         std::abs(p.z) <= halfZ;
}

void osmRoundaboutStage(OsmBuild& build) {
  for (const OsmWay& way : build.ways) {
    if (!osmRoundaboutJunction(way)) continue;
    int32_t ring = -1;
    for (const int64_t ref : way.refs)
      if (const auto it = build.roundaboutOf.find(ref); it != build.roundaboutOf.end())
        ring = it->second;
    // A way sharing a node with an earlier ring joins it, so a ring drawn as several ways can
    // become one roundabout.
    if (ring < 0) {
      ring = int32_t(build.roundabouts.size());
      build.roundabouts.emplace_back();
    }
    for (const int64_t ref : way.refs) build.roundaboutOf[ref] = ring;
    if (const OsmHighwayClass* cls = osmHighwayClass(osmTag(way.tags, "highway"), true)) {
      OsmRoundabout& r = build.roundabouts[size_t(ring)];
      r.width = std::max(r.width, osmRoadProfile(way, *cls, true).totalWidth());
    }
  }

  const size_t count = build.roundabouts.size();
  std::vector<glm::dvec3> sums(count, glm::dvec3(0.0));
  std::vector<int64_t> members(count, 0);
  // The map holds each node once, so the repeated closing node of a ring does not pull the centre
  // towards it.
  for (const auto& [ref, ring] : build.roundaboutOf) {
    sums[size_t(ring)] += glm::dvec3(build.nodes.at(ref).position);
    ++members[size_t(ring)];
  }
  for (size_t i = 0; i < count; ++i)
    build.roundabouts[i].centre = vec3(sums[i] / double(std::max<int64_t>(members[i], 1)));
  std::vector<double> distances(count, 0.0);
  for (const auto& [ref, ring] : build.roundaboutOf)
    distances[size_t(ring)] +=
        double(glm::length(build.nodes.at(ref).position - build.roundabouts[size_t(ring)].centre));
  for (size_t i = 0; i < count; ++i) {
    OsmRoundabout& r = build.roundabouts[i];
    r.radius = float(distances[i] / double(std::max<int64_t>(members[i], 1)));
    r.node = build.net.addNode(r.centre);
    if (Node* node = build.net.findNode(r.node)) {
      node->control = ControlRoundabout;
      // With radius 15 and width 6 the outer radius is 18 and the island 10.5; small rings are
      // held at 10 and 2.
      node->roundaboutRadius = std::max(r.radius + r.width / 2.0f, 10.0f);
      node->islandRadius = std::max(r.radius - r.width / 2.0f - 1.5f, 2.0f);
    }
    ++build.stats.roundabouts;
  }
  std::erase_if(build.ways, osmRoundaboutJunction);
}

void osmRoadStage(OsmBuild& build) {
  // Ends count double, so a cut needs either one way's end or two passes through a node. The
  // counts must be complete before the first way is cut.
  for (const OsmWay& way : build.ways)
    for (size_t i = 0; i < way.refs.size(); ++i)
      build.uses[way.refs[i]] += i == 0 || i + 1 == way.refs.size() ? 2 : 1;
  for (size_t w = 0; w < build.ways.size(); ++w) OsmWayRoads(build, w).run();
}

// Requires keep to have an entry for every point; marks are only added, never cleared.
void simplifyPolyline(std::span<const vec3> points, size_t start, size_t end, float tolerance,
                      std::vector<bool>& keep) {
  // A stack of ranges instead of recursion: a way of a million nodes must
  // not run out of stack.
  std::vector<std::pair<size_t, size_t>> ranges;
  if (end < points.size() && start < end) ranges.emplace_back(start, end);
  while (!ranges.empty()) {
    const auto [s, e] = ranges.back();
    ranges.pop_back();
    if (e <= s + 1) continue;
    const float ax = points[s].x, az = points[s].z;
    const float dx = points[e].x - ax, dz = points[e].z - az;
    // The floor avoids dividing by zero when both ends coincide; distances are then measured from
    // that point.
    const float len2 = std::max(dx * dx + dz * dz, 1e-9f);
    size_t best = s;
    float bestDistance = -1.0f;
    for (size_t i = s + 1; i < e; ++i) {
      const float px = points[i].x - ax, pz = points[i].z - az;
      const float t = std::clamp((px * dx + pz * dz) / len2, 0.0f, 1.0f);
      const float ox = px - t * dx, oz = pz - t * dz;
      const float distance = std::sqrt(ox * ox + oz * oz);
      if (distance > bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    // At a tolerance of 0.4, a point 0.3 off the segment goes along with all others in the range,
    // while one 0.5 off stays and splits it.
    if (bestDistance > tolerance) {
      keep[best] = true;
      ranges.emplace_back(best, e);
      ranges.emplace_back(s, best);
    }
  }
}

}  // namespace tarvane
