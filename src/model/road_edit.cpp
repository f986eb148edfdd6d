#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/enums.h"
#include "model/live_topology.h"
#include "model/network.h"

namespace tarvane {

namespace {

constexpr float kCutMargin = 0.5f;    // a cut stays this far inside the road
constexpr float kEaseTouch = 0.001f;  // an ease this close to the cut is cut with it

template <typename T>
void eraseId(std::vector<T>& table, uint32_t id) {
  std::erase_if(table, [id](const T& rec) { return rec.id == id; });
}

template <typename T>
void eraseOnRoad(std::vector<T>& table, uint32_t road) {
  std::erase_if(table, [road](const T& rec) { return rec.road == road; });
}

uint8_t mirroredTaper(uint8_t shape) {
  if (shape == TaperGentleStart) return TaperGentleEnd;
  if (shape == TaperGentleEnd) return TaperGentleStart;
  return shape;
}

// ==== The re-anchoring rules ==================================================
// One table for every record measured along a road. A new kind of
// road-placed record gets its three rules here.

// Turning a road of length L with n lanes around.
struct Reversal {
  uint32_t road;
  float L;
  int32_t lanes;

  void apply(Decal& d) const {
    d.s = L - d.s;
    d.t = -d.t;
    d.rot = d.rot + 180.0f;  // no wrap: twice gives +360, as stored
  }
  void apply(Sign& g) const {
    g.s = L - g.s;
    g.lateral = -g.lateral;
    g.facing = -g.facing;
  }
  void apply(Pier& p) const {
    p.s = L - p.s;
    p.lateral = -p.lateral;
  }
  void apply(Tunnel& t) const {
    const float s0 = L - t.s1;
    t.s1 = L - t.s0;
    t.s0 = s0;
  }
  void apply(Barrier& b) const {
    const float lo = std::min(b.s0, b.s1);
    const float hi = std::max(b.s0, b.s1);
    b.s0 = L - hi;
    b.s1 = L - lo;
    b.shift = -b.shift;
    b.line = mirroredLine(b.line);
  }
  void apply(Area& a) const {
    for (vec2& p : a.pts) p = vec2(L - p.x, -p.y);
  }
  void apply(LanePos& p) const {
    if (p.road != road) return;
    p.s = L - p.s;
    p.lateral = -p.lateral;
    p.lane = mirroredLane(p.lane, lanes);
  }
};

// Cutting a road at c; the second part is `second`. A position exactly at
// the cut stays on the first part.
struct Cut {
  uint32_t road;
  float c;
  uint32_t second;

  template <typename T>
  void applyPoint(T& rec) const {  // decals, signs, piers
    if (rec.s > c) {
      rec.road = second;
      rec.s -= c;
    }
  }
  // Returns true with the piece beyond the cut when the stretch spans it.
  template <typename T>
  bool applyStretch(T& rec, T& piece) const {  // tunnels, barriers
    const float lo = std::min(rec.s0, rec.s1);
    const float hi = std::max(rec.s0, rec.s1);
    if (hi <= c) return false;
    if (lo >= c) {
      rec.road = second;
      rec.s0 = lo - c;
      rec.s1 = hi - c;
      return false;
    }
    piece = rec;
    piece.road = second;
    piece.s0 = 0.0f;
    piece.s1 = hi - c;
    rec.s0 = lo;
    rec.s1 = c;
    return true;
  }
  void apply(Area& a) const {
    if (a.pts.empty()) return;
    float sum = 0.0f;
    for (const vec2& p : a.pts) sum += p.x;
    if (sum / float(a.pts.size()) <= c) return;
    a.road = second;
    for (vec2& p : a.pts) p.x -= c;
  }
  void apply(LanePos& p) const {
    if (p.road != road || !(p.s > c)) return;
    p.road = second;
    p.s -= c;
  }
};

// Joining roads A and B into J. Records get road `joined`; the join holds
// them at road 0 while A and B are removed, so that removal leaves them.
struct Joining {
  uint32_t a;
  uint32_t b;
  JoinMapping map;
  uint32_t joined;

  // s on J and whether the record's road was turned around; false when the
  // record is on neither road.
  bool place(uint32_t road, float& s, bool& flipped) const {
    if (road == a) {
      s = map.mapA(s);
      flipped = map.flipA;
      return true;
    }
    if (road == b) {
      s = map.mapB(s);
      flipped = map.flipB;
      return true;
    }
    return false;
  }
  bool apply(Decal& d) const {
    bool flipped = false;
    if (!place(d.road, d.s, flipped)) return false;
    if (flipped) {
      d.t = -d.t;
      d.rot = d.rot + 180.0f;
    }
    d.road = joined;
    return true;
  }
  bool apply(Sign& g) const {
    bool flipped = false;
    if (!place(g.road, g.s, flipped)) return false;
    if (flipped) {
      g.lateral = -g.lateral;
      g.facing = -g.facing;
    }
    g.road = joined;
    return true;
  }
  bool apply(Pier& p) const {
    bool flipped = false;
    if (!place(p.road, p.s, flipped)) return false;
    if (flipped) p.lateral = -p.lateral;
    p.road = joined;
    return true;
  }
  template <typename T>
  bool applyStretch(T& rec) const {
    bool flipped = false;
    if (!place(rec.road, rec.s0, flipped) || !place(rec.road, rec.s1, flipped)) return false;
    if (rec.s0 > rec.s1) std::swap(rec.s0, rec.s1);
    rec.road = joined;
    return flipped;
  }
  bool apply(Tunnel& t) const {
    if (t.road != a && t.road != b) return false;
    applyStretch(t);
    return true;
  }
  bool apply(Barrier& r) const {
    if (r.road != a && r.road != b) return false;
    if (applyStretch(r)) {
      r.shift = -r.shift;
      r.line = mirroredLine(r.line);
    }
    return true;
  }
  bool apply(Area& ar) const {
    if (ar.road != a && ar.road != b) return false;
    const bool flipped = ar.road == a ? map.flipA : map.flipB;
    for (vec2& p : ar.pts) {
      bool unused = false;
      place(ar.road, p.x, unused);
      if (flipped) p.y = -p.y;
    }
    ar.road = joined;
    return true;
  }
  void apply(LanePos& p) const {
    bool flipped = false;
    if (!place(p.road, p.s, flipped)) return;
    p.road = joined;
    if (flipped) {
      p.lateral = -p.lateral;
      p.lane = mirroredLane(p.lane, map.lanes);
    }
  }
};

template <typename F>
void forEachRoutePos(Network& net, F&& f) {
  for (Route& route : net.routes)
    for (LanePos& p : route.points) f(p);
}

// Steps of a reversal that touch only the road record and its profile.
void turnAround(Road& r, float L) {
  std::swap(r.a, r.b);
  std::swap(r.offA, r.offB);
  std::reverse(r.ctrl.begin(), r.ctrl.end());
  r.profile.reverse();
  r.profile.reverseAlong(L);
  std::swap(r.crosswalkA, r.crosswalkB);
  std::swap(r.stopLineA, r.stopLineB);
  std::swap(r.lightsLeft, r.lightsRight);
  std::swap(r.treesLeft, r.treesRight);
}

}  // namespace

// ---- Scenario positions ----------------------------------------------------------

void Scenario::reanchorReversedRoad(uint32_t road, float L, int32_t n) {
  const Reversal rev{road, L, n};
  forEachScenarioPos(*this, [&](LanePos& p) { rev.apply(p); });
  for (ScenarioEvent& ev : events) {
    if (ev.action != kActionChangeLane || ev.actor < 0 || size_t(ev.actor) >= actors.size())
      continue;
    if (actors[size_t(ev.actor)].road == road) ev.lane = mirroredLane(ev.lane, n);
  }
}

void Scenario::reanchorSplitRoad(uint32_t road, float cut, uint32_t second) {
  const Cut c{road, cut, second};
  forEachScenarioPos(*this, [&](LanePos& p) { c.apply(p); });
}

void Scenario::reanchorJoinedRoads(uint32_t first, uint32_t second, const JoinMapping& map,
                                   uint32_t joined) {
  // A road turned around for the join turns its actors' lane changes with
  // it, as reanchorReversedRoad does; read before the actors move to J.
  for (ScenarioEvent& ev : events) {
    if (ev.action != kActionChangeLane || ev.actor < 0 || size_t(ev.actor) >= actors.size())
      continue;
    const uint32_t road = actors[size_t(ev.actor)].road;
    if ((road == first && map.flipA) || (road == second && map.flipB))
      ev.lane = mirroredLane(ev.lane, map.lanes);
  }
  const Joining j{first, second, map, joined};
  forEachScenarioPos(*this, [&](LanePos& p) { j.apply(p); });
}

// ---- Profile along the road ------------------------------------------------------

void Profile::reverseAlong(float L) {
  std::swap(easeA, easeB);
  for (ProfileEase* e : {&easeA, &easeB}) e->a = L - (e->a + e->len);
  for (std::vector<WidthPoint>& pts : shape) {
    // A point's shape describes the stretch that ends there, so it moves to
    // the point at the stretch's other end.
    const size_t k = pts.size();
    std::vector<WidthPoint> out(k);
    for (size_t i = 0; i < k; ++i) {
      const WidthPoint& from = pts[k - 1 - i];
      out[i].s = L - from.s;
      out[i].offset = from.offset;
      out[i].shape = i == 0 ? uint8_t(TaperSmooth) : mirroredTaper(pts[k - i].shape);
    }
    pts = std::move(out);
  }
  for (std::vector<MarkSpan>& list : spans) {
    for (MarkSpan& sp : list) {
      const float s0 = L - sp.s1;
      sp.s1 = L - sp.s0;
      sp.s0 = s0;
    }
    std::reverse(list.begin(), list.end());
  }
}

void Profile::splitAt(float c, Profile& second) {
  if (easeActive(easeA) && easeA.a + easeA.len > c - kEaseTouch) bakeEase(false);
  if (easeActive(easeB) && c + kEaseTouch > easeB.a) bakeEase(true);
  second.easeA = ProfileEase{};
  second.easeB = easeB;
  second.easeB.a -= c;
  easeB = ProfileEase{};

  second.spans.clear();
  if (hasSpans()) {
    second.spans.assign(spans.size(), {});
    for (size_t i = 0; i < spans.size(); ++i) {
      std::vector<MarkSpan> kept;
      for (const MarkSpan& sp : spans[i]) {
        if (sp.s0 < c) kept.push_back({sp.s0, std::min(sp.s1, c), sp.mark});
        if (sp.s1 > c) second.spans[i].push_back({std::max(sp.s0, c) - c, sp.s1 - c, sp.mark});
      }
      spans[i] = std::move(kept);
    }
  }

  second.shape.clear();
  if (varies()) {
    second.shape.assign(shape.size(), {});
    for (size_t i = 0; i < shape.size(); ++i) {
      if (shape[i].empty()) continue;
      const float w = shapeOffsetAt(int32_t(i), c);
      std::vector<WidthPoint> kept;
      std::vector<WidthPoint> moved;
      for (const WidthPoint& p : shape[i]) (p.s > c ? moved : kept).push_back(p);
      kept.push_back({c, w, moved.empty() ? uint8_t(0) : moved.front().shape});
      std::vector<WidthPoint>& tail = second.shape[i];
      tail.push_back({c, w, 0});
      tail.insert(tail.end(), moved.begin(), moved.end());
      for (WidthPoint& p : tail) p.s -= c;
      shape[i] = std::move(kept);
    }
  }
}

// ---- Removing --------------------------------------------------------------------

void Network::removeRoad(uint32_t id, bool removeLoneNodes) {
  // Id 0 names nothing; free decals carry road 0 and must stay.
  const Road* r = id ? findRoad(id) : nullptr;
  if (!r) return;
  const uint32_t a = r->a;
  const uint32_t b = r->b;
  const size_t position = size_t(r - roads.data());
  roads.erase(roads.begin() + ptrdiff_t(position));
  noteRoadRemoved(id, position);
  eraseOnRoad(decals, id);
  eraseOnRoad(signs, id);
  eraseOnRoad(piers, id);
  eraseOnRoad(tunnels, id);
  eraseOnRoad(barriers, id);
  eraseOnRoad(areas, id);
  // The split flag stays; tidySplits clears it.
  for (Node& n : nodes)
    if (n.trunk == id) n.trunk = 0;
  if (!removeLoneNodes) return;
  if (liveDegree(*this, a) == 0) eraseNodeId(a);
  if (liveDegree(*this, b) == 0) eraseNodeId(b);
}

void Network::removeNode(uint32_t id) {
  for (uint32_t road : liveRoadsAt(*this, id)) removeRoad(road, true);
  eraseNodeId(id);
}

void Network::removeArea(uint32_t id) { eraseId(areas, id); }
void Network::removeBarrier(uint32_t id) { eraseId(barriers, id); }
void Network::removeDecal(uint32_t id) { eraseId(decals, id); }
void Network::removePier(uint32_t id) { eraseId(piers, id); }
void Network::removeProp(uint32_t id) { eraseId(props, id); }
void Network::removeSign(uint32_t id) { eraseId(signs, id); }
void Network::removeTunnel(uint32_t id) { eraseId(tunnels, id); }

// ---- Reversing -------------------------------------------------------------------

void Network::reverseRoad(uint32_t id) {
  Road* r = id ? findRoad(id) : nullptr;
  if (!r) return;
  const float L = buildRoadCurve(*r).length;
  turnAround(*r, L);
  const Reversal rev{id, L, int32_t(r->profile.lanes.size())};
  for (Decal& d : decals)
    if (d.road == id) rev.apply(d);
  for (Sign& g : signs)
    if (g.road == id) rev.apply(g);
  for (Pier& p : piers)
    if (p.road == id) rev.apply(p);
  for (Tunnel& t : tunnels)
    if (t.road == id) rev.apply(t);
  for (Area& a : areas)
    if (a.road == id) rev.apply(a);
  forEachRoutePos(*this, [&](LanePos& p) { rev.apply(p); });
  for (Scenario& sc : scenarios) sc.reanchorReversedRoad(id, L, rev.lanes);
  for (Barrier& b : barriers)
    if (b.road == id) rev.apply(b);
}

namespace {

// Whether the node is a split: a branch joins a trunk there, shifted across it.
bool splitAt(const Network& net, const Node& node, const std::vector<uint32_t>& roads) {
  if (node.split) return true;
  for (const uint32_t id : roads)
    if (const Road* r = net.findRoad(id))
      if ((r->a == node.id && r->offA != 0.0f) || (r->b == node.id && r->offB != 0.0f)) return true;
  return false;
}

// The roads of every split and, through plain joins of two road ends, the
// roads that carry on from them. Their lanes are turned where they lie:
// moved across, a branch would have to cross its trunk to reach the
// carriageway that now runs its way.
std::unordered_set<uint32_t> roadsTurnedInPlace(const Network& net) {
  std::unordered_map<uint32_t, std::vector<uint32_t>> ends;
  for (const Road& r : net.roads) {
    ends[r.a].push_back(r.id);
    if (r.b != r.a) ends[r.b].push_back(r.id);
  }
  std::unordered_set<uint32_t> splits;
  for (const auto& [id, roads] : ends)
    if (const Node* node = net.findNode(id); node && splitAt(net, *node, roads)) splits.insert(id);
  std::unordered_set<uint32_t> turned;
  std::vector<uint32_t> queue;
  auto take = [&](uint32_t node) {
    for (const uint32_t id : ends[node])
      if (turned.insert(id).second) queue.push_back(id);
  };
  for (const uint32_t node : splits) take(node);
  while (!queue.empty()) {
    const Road* r = net.findRoad(queue.back());
    queue.pop_back();
    if (!r) continue;
    for (const uint32_t node : {r->a, r->b})
      if (ends[node].size() == 2 || splits.count(node)) take(node);
  }
  return turned;
}

}  // namespace

void Network::swapDrivingSide() {
  const std::unordered_set<uint32_t> inPlace = roadsTurnedInPlace(*this);
  for (Road& road : roads) {
    if (inPlace.count(road.id)) {
      // An entrance becomes an exit on its own side of the trunk; turn
      // marks were for the end the lane no longer reaches.
      for (ProfileLane& lane : road.profile.lanes) {
        lane.dir = -lane.dir;
        if (lane.dir != 0) lane.turns = 0;
      }
      continue;
    }
    // Reversed, then each lane turned back.
    road.profile.reverse();
    for (ProfileLane& lane : road.profile.lanes) lane.dir = -lane.dir;
    std::swap(road.lightsLeft, road.lightsRight);
    std::swap(road.treesLeft, road.treesRight);
  }
  for (Node& node : nodes) {
    node.manualLinks = false;
    node.links.clear();
  }
}

// ---- Splitting -------------------------------------------------------------------

// The node, the second road, and one per tunnel or barrier of the road that
// the cut could divide.
uint64_t Network::splitRoadIds(uint32_t road) const {
  uint64_t count = 2;
  for (const Tunnel& t : tunnels) count += t.road == road;
  for (const Barrier& b : barriers) count += b.road == road;
  return count;
}

uint32_t Network::splitRoad(uint32_t id, float s, uint32_t* firstOut, uint32_t* secondOut) {
  Road* r = id ? findRoad(id) : nullptr;
  if (!r || !idsLeft(splitRoadIds(id))) return 0;
  const RoadCurve curve = buildRoadCurve(*r);
  const float hi = std::max(kCutMargin, curve.length - kCutMargin);
  // Written so that a NaN s cuts at the start margin.
  const float c = s > kCutMargin ? (s < hi ? s : hi) : kCutMargin;
  const vec3 P = curve.frameAt(c).pos;
  std::vector<vec3> firstCtrl;
  std::vector<vec3> secondCtrl;
  for (const vec3& p : r->ctrl) (curve.project(p) < c ? firstCtrl : secondCtrl).push_back(p);

  Road second = *r;
  const uint32_t formerEnd = r->b;
  const uint32_t node = addNode(P);
  r->b = node;
  roadEndsChanged();
  r->ctrl = std::move(firstCtrl);
  r->crosswalkB = true;
  r->stopLineB = true;
  r->offB = 0.0f;

  second.id = nextId++;
  second.a = node;
  second.ctrl = std::move(secondCtrl);
  second.crosswalkA = true;
  second.stopLineA = true;
  second.offA = 0.0f;
  r->profile.splitAt(c, second.profile);

  if (Node* end = findNode(formerEnd); end && end->trunk == id) end->trunk = second.id;
  const uint32_t secondId = second.id;
  roads.push_back(std::move(second));
  noteRoadAdded();

  const Cut cut{id, c, secondId};
  for (Decal& d : decals)
    if (d.road == id) cut.applyPoint(d);
  for (Sign& g : signs)
    if (g.road == id) cut.applyPoint(g);
  for (Pier& p : piers)
    if (p.road == id) cut.applyPoint(p);
  // Pieces beyond the cut get their ids in list order, tunnels first.
  std::vector<Tunnel> tunnelPieces;
  for (Tunnel& t : tunnels) {
    Tunnel piece;
    if (t.road == id && cut.applyStretch(t, piece)) tunnelPieces.push_back(piece);
  }
  for (Tunnel& t : tunnelPieces) {
    t.id = nextId++;
    tunnels.push_back(t);
  }
  std::vector<Barrier> barrierPieces;
  for (Barrier& b : barriers) {
    Barrier piece;
    if (b.road == id && cut.applyStretch(b, piece)) barrierPieces.push_back(piece);
  }
  for (Barrier& b : barrierPieces) {
    b.id = nextId++;
    barriers.push_back(b);
  }
  for (Area& a : areas)
    if (a.road == id) cut.apply(a);
  for (Scenario& sc : scenarios) sc.reanchorSplitRoad(id, c, secondId);
  forEachRoutePos(*this, [&](LanePos& p) { cut.apply(p); });

  if (firstOut) *firstOut = id;
  if (secondOut) *secondOut = secondId;
  return node;
}

// ---- Joining ---------------------------------------------------------------------

uint32_t Network::joinRoadsAt(uint32_t nodeId) {
  // Every refusal is decided before anything changes.
  const Node* node = findNode(nodeId);
  if (!node || node->split) return 0;
  const std::vector<uint32_t> at = liveRoadsAt(*this, nodeId);
  // Two entries with three ends means a loop road at the node: the node
  // cannot go while that road still ends there.
  if (at.size() != 2 || at[0] == at[1] || liveDegree(*this, nodeId) != 2) return 0;
  const Road* ra = findRoad(at[0]);
  const Road* rb = findRoad(at[1]);
  if (!ra || !rb) return 0;
  Road A = *ra;
  Road B = *rb;
  const float LA = buildRoadCurve(*ra).length;
  const float LB = buildRoadCurve(*rb).length;
  const vec3 nodePos = node->pos;
  const bool sameLanes = A.profile.lanes.size() == B.profile.lanes.size();

  // A ends at the node and B starts there.
  const bool flipA = A.a == nodeId;
  if (flipA) turnAround(A, LA);
  const bool flipB = B.b == nodeId;
  if (flipB) {
    std::swap(B.a, B.b);
    std::swap(B.offA, B.offB);
    std::reverse(B.ctrl.begin(), B.ctrl.end());
    std::swap(B.crosswalkA, B.crosswalkB);
    std::swap(B.stopLineA, B.stopLineB);
    // With other lane counts B's profile is not carried over at all.
    if (sameLanes) {
      B.profile.reverse();
      B.profile.reverseAlong(LB);
    }
  }
  if (A.a == B.b) return 0;  // the join would close a loop
  if (!idsLeft(1)) return 0;

  const JoinMapping map{LA, LB, flipA, flipB, int32_t(A.profile.lanes.size())};
  const Joining join{A.id, B.id, map, 0};
  // Decals and signs stay where they are in their lists; the rest is set
  // aside and appended behind the joined road.
  std::vector<size_t> movedDecals;
  std::vector<size_t> movedSigns;
  for (size_t i = 0; i < decals.size(); ++i)
    if (join.apply(decals[i])) movedDecals.push_back(i);
  for (size_t i = 0; i < signs.size(); ++i)
    if (join.apply(signs[i])) movedSigns.push_back(i);
  auto setAside = [&join](const auto& table) {
    std::decay_t<decltype(table)> moved;
    for (const auto& rec : table) {
      auto copy = rec;
      if (join.apply(copy)) moved.push_back(copy);
    }
    return moved;
  };
  std::vector<Pier> movedPiers = setAside(piers);
  std::vector<Tunnel> movedTunnels = setAside(tunnels);
  std::vector<Barrier> movedBarriers = setAside(barriers);
  std::vector<Area> movedAreas = setAside(areas);

  Road J = A;
  J.b = B.b;
  J.offB = B.offB;
  J.crosswalkB = B.crosswalkB;
  J.stopLineB = B.stopLineB;
  J.ctrl.push_back(nodePos);
  J.ctrl.insert(J.ctrl.end(), B.ctrl.begin(), B.ctrl.end());
  if (sameLanes) {
    Profile& P = J.profile;
    if (B.profile.varies()) {
      P.shape.resize(P.lanes.size() + 1);
      for (size_t i = 0; i < P.shape.size() && i < B.profile.shape.size(); ++i) {
        const std::vector<WidthPoint>& tail = B.profile.shape[i];
        if (tail.empty()) continue;
        // A width point holds its offset beyond the list's ends, so B's first
        // offset would reach back over A and A's last would blend into B.
        // Points at the node keep each part's own offsets, with a step there.
        const int32_t boundary = int32_t(i);
        const float wA = P.shapeOffsetAt(boundary, LA);
        const float wB = B.profile.shapeOffsetAt(boundary, 0.0f);
        std::vector<WidthPoint>& pts = P.shape[i];
        if (wA != wB) {
          if (pts.empty() || pts.back().s < LA) pts.push_back({LA, wA, 0});
          if (tail.front().s > 0.0f) pts.push_back({LA, wB, 0});
        }
        for (WidthPoint p : tail) {
          p.s += LA;
          pts.push_back(p);
        }
      }
    }
    for (size_t i = 0; i < B.profile.marks.size(); ++i)
      for (const MarkSpan& run : B.profile.markRuns(int32_t(i), 0.0f, LB))
        P.setMarkSpan(int32_t(i), LA + run.s0, LA + run.s1, run.mark);
  }

  // Trunks are read before removeRoad clears them.
  std::vector<uint32_t> trunkNodes;
  for (const Node& n : nodes)
    if (n.trunk == A.id || n.trunk == B.id) trunkNodes.push_back(n.id);
  removeRoad(A.id, false);
  removeRoad(B.id, false);
  eraseNodeId(nodeId);

  J.id = nextId++;
  const uint32_t jid = J.id;
  roads.push_back(std::move(J));
  noteRoadAdded();
  auto append = [jid](auto& table, auto& moved) {
    for (auto& rec : moved) {
      rec.road = jid;
      table.push_back(std::move(rec));
    }
  };
  append(piers, movedPiers);
  append(tunnels, movedTunnels);
  append(barriers, movedBarriers);
  append(areas, movedAreas);

  for (Scenario& sc : scenarios) sc.reanchorJoinedRoads(A.id, B.id, map, jid);
  const Joining route{A.id, B.id, map, jid};
  forEachRoutePos(*this, [&](LanePos& p) { route.apply(p); });
  for (uint32_t id : trunkNodes)
    if (Node* n = findNode(id)) n->trunk = jid;
  // Only the records moved above: a sign that had no road keeps none.
  for (size_t i : movedDecals) decals[i].road = jid;
  for (size_t i : movedSigns) signs[i].road = jid;
  return jid;
}

// ---- Control points --------------------------------------------------------------

int32_t Network::insertControlPoint(uint32_t road, float s) {
  Road* r = road ? findRoad(road) : nullptr;
  if (!r) return -1;
  const RoadCurve curve = buildRoadCurve(*r);
  const vec3 P = curve.frameAt(s).pos;
  int32_t i = 0;
  for (const vec3& p : r->ctrl)
    if (curve.project(p) < s) ++i;
  r->ctrl.insert(r->ctrl.begin() + i, P);
  return i;
}

}  // namespace tarvane
