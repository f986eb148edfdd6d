#include "model/network.h"

#include <algorithm>
#include <cmath>

namespace tarvane {

namespace {

// Bisects a table expected in id order; when that misses (a table out of
// order), scans the whole table.
template <typename T>
T* findById(std::vector<T>& table, uint32_t id) {
  auto it = std::lower_bound(table.begin(), table.end(), id,
                             [](const T& rec, uint32_t v) { return rec.id < v; });
  if (it != table.end() && it->id == id) return &*it;
  for (T& rec : table)
    if (rec.id == id) return &rec;
  return nullptr;
}

thread_local const TopologyIndex* tCurrentIndex = nullptr;

const TopologyIndex* indexFor(const Network* net) {
  const TopologyIndex* idx = tCurrentIndex;
  return (idx && idx->network == net) ? idx : nullptr;
}

}  // namespace

// ---- Records -------------------------------------------------------------

bool Node::isJunction(const Network& net) const { return !split && net.nodeDegree(id) >= 3; }

float SignalProgram::cycleLength() const {
  float sum = 0.0f;
  for (const SignalStage& stage : stages)
    if (stage.duration > 0.0f) sum += stage.duration;  // false for NaN
  return sum;
}

bool Node::turnAllowed(uint32_t fromRoad, uint32_t toRoad) const {
  for (const auto& [f, t] : banned)
    if (f == fromRoad && t == toRoad) return false;
  return true;
}

float Road::designSpeed() const {
  float best = 0.0f;
  for (const ProfileLane& lane : profile.lanes) best = std::max(best, lane.speed);
  return best > 0.0f ? best : 80.0f;
}

// ---- Network -------------------------------------------------------------

void Network::clear() {
  nodes.clear();
  roads.clear();
  decals.clear();
  signs.clear();
  props.clear();
  piers.clear();
  tunnels.clear();
  barriers.clear();
  areas.clear();
  scenarios.clear();
  geoOrigin = GeoOrigin{};
  attribution.clear();
  terrain = Terrain{};
  nextId = 1;
}

bool Network::idsLeft(uint64_t count) const {
  // nextId may stand anywhere up to kLastId + 1 ("nothing left").
  return uint64_t(nextId) + count <= uint64_t(kLastId) + 1;
}

std::string Network::noIdLeftText() const {
  return "no id left after id " + std::to_string(uint64_t(nextId) - 1);
}

uint32_t Network::addNode(vec3 pos) {
  if (!idsLeft(1)) return 0;
  Node n;
  n.id = nextId++;
  n.pos = pos;
  nodes.push_back(std::move(n));
  return nodes.back().id;
}

uint32_t Network::addRoad(uint32_t a, uint32_t b, const Profile& profile) {
  if (!idsLeft(1)) return 0;
  Road r;
  r.id = nextId++;
  r.a = a;
  r.b = b;
  r.profile = profile;
  r.profile.fitToLanes();
  roads.push_back(std::move(r));
  return roads.back().id;
}

#define TARVANE_FIND(Type, name, table)                            \
  Type* Network::name(uint32_t id) { return findById(table, id); } \
  const Type* Network::name(uint32_t id) const {                   \
    return findById(const_cast<std::vector<Type>&>(table), id);    \
  }
TARVANE_FIND(Node, findNode, nodes)
TARVANE_FIND(Road, findRoad, roads)
TARVANE_FIND(Decal, findDecal, decals)
TARVANE_FIND(Sign, findSign, signs)
TARVANE_FIND(Prop, findProp, props)
TARVANE_FIND(Pier, findPier, piers)
TARVANE_FIND(Tunnel, findTunnel, tunnels)
TARVANE_FIND(Barrier, findBarrier, barriers)
TARVANE_FIND(Area, findArea, areas)
#undef TARVANE_FIND

std::vector<uint32_t> Network::roadsAtNode(uint32_t node) const {
  if (const TopologyIndex* idx = indexFor(this)) {
    auto it = idx->roadsAt.find(node);
    return it == idx->roadsAt.end() ? std::vector<uint32_t>{} : it->second;
  }
  std::vector<uint32_t> out;
  for (const Road& r : roads)
    if (r.a == node || r.b == node) out.push_back(r.id);
  return out;
}

int32_t Network::nodeDegree(uint32_t node) const {
  if (const TopologyIndex* idx = indexFor(this)) {
    auto it = idx->endCount.find(node);
    return it == idx->endCount.end() ? 0 : it->second;
  }
  int32_t n = 0;
  for (const Road& r : roads) n += (r.a == node) + (r.b == node);
  return n;
}

void Network::translate(vec3 d) {
  for (Node& n : nodes) n.pos += d;
  for (Road& r : roads)
    for (vec3& p : r.ctrl) p += d;
  for (Prop& p : props) p.pos += d;
  for (Decal& dc : decals)
    if (dc.road == 0) dc.pos += d;
  terrain.originX += d.x;
  terrain.originZ += d.z;
  if (d.y != 0.0f) {
    // Level ground without samples is lifted too, so it stays under the roads.
    float* h = terrain.mutableHeights();
    for (size_t i = 0, n = terrain.heights.size(); i < n; ++i) h[i] += d.y;
    if (!terrain.water.empty()) {
      float* w = terrain.mutableWater();
      for (size_t i = 0, n = terrain.water.size(); i < n; ++i)
        if (!std::isnan(w[i])) w[i] += d.y;
    }
    terrain.updateHeightRange();
  }
}

float Network::tunnelDiameter(const Tunnel& t) const {
  if (t.diameter > 0.0f) return t.diameter;
  const Road* r = findRoad(t.road);
  if (!r) return 10.0f;
  float w = 0.0f;
  for (const ProfileLane& lane : r->profile.lanes) w += lane.width;
  return w + 2.0f;
}

void Network::tidySplits() {
  for (Node& n : nodes) {
    if (!n.split) continue;
    const Road* trunk = n.trunk ? findRoad(n.trunk) : nullptr;
    const bool valid = nodeDegree(n.id) == 3 && trunk && (trunk->a == n.id || trunk->b == n.id);
    if (valid) continue;
    n.split = false;
    n.trunk = 0;
    for (Road& r : roads) {
      if (r.a == n.id) r.offA = 0.0f;
      if (r.b == n.id) r.offB = 0.0f;
    }
  }
}

// ---- Topology index --------------------------------------------------------

TopologyScope::TopologyScope(const Network& net) : previous_(tCurrentIndex) {
  index_.network = &net;
  index_.roadsAt.reserve(net.nodes.size());
  for (const Road& r : net.roads) {
    index_.roadsAt[r.a].push_back(r.id);
    if (r.b != r.a) index_.roadsAt[r.b].push_back(r.id);
    index_.endCount[r.a] += 1;
    index_.endCount[r.b] += 1;
  }
  tCurrentIndex = &index_;
}

TopologyScope::~TopologyScope() { tCurrentIndex = previous_; }

const TopologyIndex* currentTopologyIndex() { return tCurrentIndex; }

}  // namespace tarvane
