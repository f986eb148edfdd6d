#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <unordered_map>

#include "import/osm_graph.h"
#include "model/catalog.h"
#include "model/enums.h"

namespace tarvane {

namespace {

// A signal on an approach belongs to a junction nearer than this.
constexpr float kOsmSignalReach = 30.0f;
// Signs stand this far from a road's end, on roads at least kOsmSignMinLength long.
constexpr float kOsmSignInset = 12.0f;
constexpr float kOsmSignMinLength = 25.0f;
constexpr float kOsmSignClearance = 0.6f;

bool osmTrafficSignals(const OsmNode& node) {
  return osmTag(node.tags, "highway") == "traffic_signals";
}

// The junctions a signal may belong to, bucketed in squares of the reach so
// that the search looks at the nine squares around a point only.
class OsmJunctionGrid {
 public:
  explicit OsmJunctionGrid(const Network& net) : net_(net) {
    for (size_t i = 0; i < net.nodes.size(); ++i) {
      const Node& n = net.nodes[i];
      if (n.control == ControlRoundabout || net.nodeDegree(n.id) < 3) continue;
      if (!std::isfinite(n.pos.x) || !std::isfinite(n.pos.z)) continue;
      cells_[key(cell(n.pos.x), cell(n.pos.z))].push_back(i);
    }
  }

  // Index of the nearest junction strictly within the reach, the first in the
  // node table on a tie; -1 for none.
  int64_t nearest(vec3 p) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) return -1;
    const int64_t cx = cell(p.x), cz = cell(p.z);
    int64_t best = -1;
    float bestDistance = kOsmSignalReach;
    for (int64_t dz = -1; dz <= 1; ++dz)
      for (int64_t dx = -1; dx <= 1; ++dx) {
        const auto it = cells_.find(key(cx + dx, cz + dz));
        if (it == cells_.end()) continue;
        for (const size_t i : it->second) {
          const float d = glm::length(net_.nodes[i].pos - p);
          if (d < bestDistance || (d == bestDistance && best >= 0 && int64_t(i) < best)) {
            bestDistance = d;
            best = int64_t(i);
          }
        }
      }
    return best;
  }

 private:
  static int64_t cell(float v) {
    // Far points share the outermost squares; they are never within reach.
    return int64_t(std::clamp(std::floor(double(v) / kOsmSignalReach), -1e9, 1e9));
  }
  static int64_t key(int64_t x, int64_t z) { return x * 4000000007LL + z; }

  const Network& net_;
  std::unordered_map<int64_t, std::vector<size_t>> cells_;
};

}  // namespace

void osmSignalStage(OsmBuild& build) {
  Network& net = build.net;
  for (const auto& [ref, nodeId] : build.mapped) {
    if (!osmTrafficSignals(build.nodes.at(ref)) || net.nodeDegree(nodeId) < 3) continue;
    if (Node* node = net.findNode(nodeId)) {
      node->control = ControlSignals;
      ++build.stats.signalised;
    }
  }
  // Junctions are found before any of them changes: the changes below only
  // turn them into signals, which keeps them candidates.
  const OsmJunctionGrid grid(net);
  for (const auto& [ref, osmNode] : build.nodes) {
    if (!osmTrafficSignals(osmNode) || build.mapped.count(ref)) continue;
    const int64_t i = grid.nearest(osmNode.position);
    if (i < 0) continue;
    Node& node = net.nodes[size_t(i)];
    if (node.control == ControlSignals) continue;
    node.control = ControlSignals;
    ++build.stats.signalised;
  }
  int32_t priority = 0;
  for (const Node& n : net.nodes)
    if (n.control == ControlPriority && net.nodeDegree(n.id) >= 3) ++priority;
  build.stats.junctions = priority + build.stats.signalised;
}

void osmSpeedSignStage(OsmBuild& build) {
  Network& net = build.net;
  const int32_t kind = signKindIndex("speed_limit");
  if (kind < 0) return;
  for (const OsmRoadPiece& piece : build.pieces) {
    // Signs stand only on a way's first and last roads: the middle ones need
    // no reference line.
    if (!piece.first && !piece.last) continue;
    const double v = osmMaxspeed(osmTag(build.ways[piece.way].tags, "maxspeed"));
    if (!(v > 0.0)) continue;
    const Road* road = net.findRoad(piece.road);
    if (!road) continue;
    const float length = net.buildRoadCurve(*road).length;
    if (!(length >= kOsmSignMinLength)) continue;
    const float value = float(std::round(v / 10.0) * 10.0);
    if (!std::isfinite(value)) continue;
    bool forward = false, backward = false;
    for (const ProfileLane& lane : road->profile.lanes) {
      if (lane.type != LaneDriving) continue;
      forward = forward || lane.dir > 0;
      backward = backward || lane.dir < 0;
    }
    const float side = road->profile.totalWidth() / 2.0f + kOsmSignClearance;
    auto place = [&](float s, float lateral, int32_t facing) {
      if (!net.idsLeft(1)) return;
      Sign sign;
      sign.id = net.nextId++;
      sign.road = piece.road;
      sign.s = s;
      sign.lateral = lateral;
      sign.facing = facing;
      sign.kind = kind;
      sign.value = value;
      net.signs.push_back(sign);
      ++build.stats.speedSigns;
    };
    if (piece.first && forward) place(kOsmSignInset, side, 1);
    if (piece.last && backward) place(length - kOsmSignInset, -side, -1);
  }
}

}  // namespace tarvane
