/*
 * Adds, finds, shifts and clears the records of a road map, and answers which roads end at a node.
 * That question goes to the calling thread's snapshot index if a scope holds one for this map,
 * otherwise to the book, a sorted list of road ends that is rebuilt when it no longer fits the
 * road table. Adding or erasing a record comes before noting it in the book, as the notes compare
 * against the new table size. The book also logs removed ids for readers with a cursor. A shared
 * mutex guards the book; the tables are not locked here.
 */
#include "model/network.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tarvane {

namespace {

// Searches a table expected in id order; when that misses (a table out of
// order), scans the whole table. Ids grow about evenly through a table, so
// the first cuts are placed where the id should lie rather than halfway:
// on a large map each halving is a miss in a different record.
template <typename T>
T* findById(std::vector<T>& table, uint32_t id) {
  size_t lo = 0;
  size_t hi = table.size();  // the first record not below id lies in [lo, hi]
  for (int guesses = 0; lo < hi; ++guesses) {
    size_t mid = lo + (hi - lo) / 2;
    // Three guesses at most, so unevenly spread ids still end in plain halving. With ids 100 to
    // 200 in positions 0 to 50, id 140 is tried at 40 * 50 / 100 = 20.
    if (guesses < 3 && hi - lo > 4) {
      const uint32_t first = table[lo].id;
      const uint32_t last = table[hi - 1].id;
      if (id <= first) {
        mid = lo;
      } else if (id > last) {
        mid = hi - 1;
      } else if (last > first) {
        // The product needs 64 bits; the quotient stays within 0 and hi - 1 - lo, so mid never
        // leaves the range.
        mid = lo + size_t(uint64_t(id - first) * (hi - 1 - lo) / (last - first));
      }
    }
    if (table[mid].id < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < table.size() && table[lo].id == id) return &table[lo];
  for (T& rec : table)
    if (rec.id == id) return &rec;
  return nullptr;
}

// Points into the innermost living TopologyScope of this thread and owns nothing.
thread_local const TopologyIndex* tCurrentIndex = nullptr;

// Removal logs are named from one counter so that no two ever share a name.
std::atomic<uint64_t> gNextLog{1};

constexpr size_t kMaxLogged = size_t(1) << 16;  // removals kept before the log starts over

// Node in the high half, position in the low half: node 7 at position 3 gives 0x0000000700000003.
// Sorting the keys groups them by node and, within a node, by roads order.
uint64_t endKey(uint32_t node, size_t position) { return (uint64_t(node) << 32) | position; }

// The index is a snapshot: roads added, removed or reconnected while its scope lives do not show
// in it.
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

// Bans are directed: a pair (3, 5) stops the turn from road 3 to road 5 but not the one back.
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
  std::lock_guard lock(book.mutex_);
  // Ids start again at 1, so an old cursor must not match: the new log name makes removedSince
  // answer false for it.
  book.restartLog(0, 0);
  book.stale_ = true;
}

// Summed in 64 bits, as 32 would wrap. With nextId at kLastId one id is left: kLastId + 1 still
// passes for a count of 1, but not for 2.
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
  noteNodeAdded();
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
  noteRoadAdded();
  return roads.back().id;
}

// The const lookup casts const away only to share findById, which writes nothing, and hands the
// record back as const.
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
  book.positionsAt(roads, node, out);
  // Turns each position into the road's id in place.
  for (uint32_t& id : out) id = roads[id].id;
  return out;
}

int32_t Network::nodeDegree(uint32_t node) const {
  if (const TopologyIndex* idx = indexFor(this)) {
    auto it = idx->endCount.find(node);
    return it == idx->endCount.end() ? 0 : it->second;
  }
  thread_local std::vector<uint32_t> at;
  book.positionsAt(roads, node, at);
  int32_t n = 0;
  // A loop road appears once in the positions but passes both comparisons, so it adds 2.
  for (uint32_t i : at) n += (roads[i].a == node) + (roads[i].b == node);
  return n;
}

// Needed because a changed a or b leaves the table's address and size alone. findPositions notices
// an end that left a node, but not one that arrived there. The rebuild waits for the next
// question.
void Network::roadEndsChanged() const {
  std::lock_guard lock(book.mutex_);
  book.stale_ = true;
}

bool Network::removedSince(RemovalCursor& cursor, std::vector<uint32_t>& removedRoads,
                           std::vector<uint32_t>& removedNodes) const {
  std::lock_guard lock(book.mutex_);
  NetworkBook& b = book;
  // Tables whose sizes the logged edits do not explain were changed by hand.
  if (roads.size() != b.roadCount_ || nodes.size() != b.nodeCount_)
    b.restartLog(roads.size(), nodes.size());
  // Log names are never reused and start at 1, so a default cursor or one from another map cannot
  // match.
  const bool known = cursor.log == b.log_ && cursor.roads <= b.removedRoads_.size() &&
                     cursor.nodes <= b.removedNodes_.size();
  if (known) {
    removedRoads.insert(removedRoads.end(), b.removedRoads_.begin() + ptrdiff_t(cursor.roads),
                        b.removedRoads_.end());
    removedNodes.insert(removedNodes.end(), b.removedNodes_.begin() + ptrdiff_t(cursor.nodes),
                        b.removedNodes_.end());
  }
  // Moves on even when the answer is false, so the next call can succeed. A cursor at 2 of 5
  // logged roads receives the last three and then stands at 5.
  cursor = RemovalCursor{b.log_, b.removedRoads_.size(), b.removedNodes_.size()};
  return known;
}

void Network::noteRoadAdded() {
  std::lock_guard lock(book.mutex_);
  NetworkBook& b = book;
  ++b.roadCount_;
  // An appended road keeps every other position: insert its two ends.
  if (!b.stale_ && b.indexedSize_ + 1 == roads.size()) {
    const size_t at = roads.size() - 1;
    // A loop road inserts the same key twice, just as rebuild would.
    for (uint32_t node : {roads[at].a, roads[at].b}) {
      const uint64_t key = endKey(node, at);
      b.ends_.insert(std::upper_bound(b.ends_.begin(), b.ends_.end(), key), key);
    }
    // The append may have moved the table; without the new address, current() would fail and force
    // a full rebuild.
    b.indexedData_ = roads.data();
    b.indexedSize_ = roads.size();
  } else {
    b.stale_ = true;
  }
}

// Call after the erase, with the position the road had before it: the size test below expects a
// table one shorter than the index.
void Network::noteRoadRemoved(uint32_t id, size_t position) {
  std::lock_guard lock(book.mutex_);
  NetworkBook& b = book;
  b.roadCount_ -= std::min<size_t>(b.roadCount_, 1);
  b.removedRoads_.push_back(id);
  // Starting over drops this id too; readers learn of it by getting false from removedSince.
  if (b.removedRoads_.size() > kMaxLogged) b.restartLog(roads.size(), nodes.size());
  // The roads behind the erased one moved up by one, which keeps the order
  // of the ends at every node.
  if (!b.stale_ && b.indexedSize_ == roads.size() + 1) {
    size_t kept = 0;
    for (const uint64_t key : b.ends_) {
      const size_t at = size_t(uint32_t(key));
      if (at == position) continue;
      // With position 2 erased, a key for position 5 becomes 4. Since at is above position it is
      // at least 1, so the subtraction never borrows from the node half.
      b.ends_[kept++] = at > position ? key - 1 : key;
    }
    b.ends_.resize(kept);
    b.indexedData_ = roads.data();
    b.indexedSize_ = roads.size();
  } else {
    b.stale_ = true;
  }
}

void Network::noteNodeAdded() {
  std::lock_guard lock(book.mutex_);
  ++book.nodeCount_;
}

// One log entry serves all records that shared the id, while count keeps the expected table size
// right.
void Network::noteNodesRemoved(uint32_t id, size_t count) {
  if (count == 0) return;
  std::lock_guard lock(book.mutex_);
  NetworkBook& b = book;
  b.nodeCount_ -= std::min(b.nodeCount_, count);
  b.removedNodes_.push_back(id);
  if (b.removedNodes_.size() > kMaxLogged) b.restartLog(roads.size(), nodes.size());
}

size_t Network::eraseNodeId(uint32_t id) {
  const size_t count = std::erase_if(nodes, [id](const Node& n) { return n.id == id; });
  noteNodesRemoved(id, count);
  return count;
}

void Network::translate(vec3 d) {
  for (Node& n : nodes) n.pos += d;
  for (Road& r : roads)
    for (vec3& p : r.ctrl) p += d;
  for (Prop& p : props) p.pos += d;
  // A decal on a road is placed by its distances along and across it, so it follows the road; pos
  // matters only without one.
  for (Decal& dc : decals)
    if (dc.road == 0) dc.pos += d;
  terrain.originX += d.x;
  terrain.originZ += d.z;
  if (d.y != 0.0f) {
    // Level ground without samples is lifted too, so it stays under the roads.
    float* h = terrain.mutableHeights();
    // The size is read after mutableHeights so that samples it creates are lifted too.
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
  // Lanes of 3.5 m and 3.5 m give 7 + 2 = 9 m.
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
    // The offsets are sideways shifts relative to the trunk, so they go with it. Only offsets
    // change here, no road ends, so the book stays valid for the nodes still to come.
    for (Road& r : roads) {
      if (r.a == n.id) r.offA = 0.0f;
      if (r.b == n.id) r.offB = 0.0f;
    }
  }
}

// ---- Book of the road ends and removals -------------------------------------

NetworkBook::NetworkBook() noexcept : log_(gNextLog.fetch_add(1)) {}

// Takes nothing from the source: its positions and table address describe another map's vector.
NetworkBook& NetworkBook::operator=(const NetworkBook&) noexcept {
  std::lock_guard lock(mutex_);
  ends_.clear();
  stale_ = true;
  indexedData_ = nullptr;
  indexedSize_ = 0;
  // The counts are unknown here; the next read of the log finds them wrong
  // and starts over.
  restartLog(size_t(-1), size_t(-1));
  return *this;
}

// The caller holds mutex_ exclusively. The new name is what invalidates every cursor handed out
// before.
void NetworkBook::restartLog(size_t roadCount, size_t nodeCount) {
  log_ = gNextLog.fetch_add(1);
  removedRoads_.clear();
  removedNodes_.clear();
  roadCount_ = roadCount;
  nodeCount_ = nodeCount;
}

bool NetworkBook::current(const std::vector<Road>& roads) const {
  return !stale_ && indexedData_ == roads.data() && indexedSize_ == roads.size();
}

// Runs under the exclusive lock taken by positionsAt.
void NetworkBook::rebuild(const std::vector<Road>& roads) {
  ends_.clear();
  ends_.reserve(roads.size() * 2);
  for (size_t i = 0; i < roads.size(); ++i) {
    ends_.push_back(endKey(roads[i].a, i));
    ends_.push_back(endKey(roads[i].b, i));
  }
  std::sort(ends_.begin(), ends_.end());
  indexedData_ = roads.data();
  indexedSize_ = roads.size();
  stale_ = false;
}

void NetworkBook::positionsAt(const std::vector<Road>& roads, uint32_t node,
                              std::vector<uint32_t>& out) {
  // Readers share the lock, so threads building geometry side by side do not
  // queue here; only a stale book is rebuilt, alone.
  {
    std::shared_lock read(mutex_);
    if (current(roads) && findPositions(roads, node, out)) return;
  }
  // A shared lock cannot be upgraded, so another thread may have rebuilt the book in between;
  // hence the second check.
  std::lock_guard write(mutex_);
  if (!current(roads) || !findPositions(roads, node, out)) {
    rebuild(roads);
    // Freshly built entries all match the table, so the result needs no check.
    findPositions(roads, node, out);
  }
}

bool NetworkBook::findPositions(const std::vector<Road>& roads, uint32_t node,
                                std::vector<uint32_t>& out) const {
  out.clear();
  // Position 0 gives the smallest key the node can have, so this finds its first entry.
  auto it = std::lower_bound(ends_.begin(), ends_.end(), endKey(node, 0));
  for (; it != ends_.end() && uint32_t(*it >> 32) == node; ++it) {
    const uint32_t at = uint32_t(*it);
    if (!out.empty() && out.back() == at) continue;  // a loop's second end
    // An end was moved in place or the entry is out of range. out may be partly filled by now; the
    // retry clears it.
    if (at >= roads.size() || (roads[at].a != node && roads[at].b != node)) return false;
    out.push_back(at);
  }
  return true;
}

// ---- Topology index --------------------------------------------------------

TopologyScope::TopologyScope(const Network& net) : previous_(tCurrentIndex) {
  index_.network = &net;
  index_.roadsAt.reserve(net.nodes.size());
  for (const Road& r : net.roads) {
    index_.roadsAt[r.a].push_back(r.id);
    // A loop is listed once here, yet counted twice below, matching what the book answers.
    if (r.b != r.a) index_.roadsAt[r.b].push_back(r.id);
    index_.endCount[r.a] += 1;
    index_.endCount[r.b] += 1;
  }
  tCurrentIndex = &index_;
}

// Scopes must end in reverse order on the thread that opened them, or the restored pointer would
// be the wrong one.
TopologyScope::~TopologyScope() { tCurrentIndex = previous_; }

const TopologyIndex* currentTopologyIndex() { return tCurrentIndex; }

}  // namespace tarvane
