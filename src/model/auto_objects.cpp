#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "model/enums.h"
#include "model/network.h"

namespace tarvane {

namespace {

constexpr float kDeckDepth = 0.8f;       // road surface to the underside of its deck
constexpr float kMinClearance = 1.0f;    // under the deck: a point is raised from here
constexpr float kBarrierStep = 2.0f;     // metres between the raised tests of barriers
constexpr float kMinBarrierRun = 4.0f;   // shorter raised stretches get no barriers
constexpr float kMinPierSpacing = 4.0f;  // metres
constexpr float kPierEndMargin = 4.0f;   // at most; 20 % of a shorter road
constexpr float kPierTunnelGap = 2.0f;   // no pier this close to a tunnel of its road
constexpr float kPortalReach = 1.5f;     // a tunnel this close to a road end reaches its node
constexpr float kMinTunnelRoad = 4.0f;   // shorter roads get no continuation
constexpr float kRefitTolerance = 0.5f;  // metres a refitted tunnel may differ and stay

// Piers stand on the ground: however steeply a road climbs, they stand at
// least this far apart in plan, so their number follows the plan length.
constexpr float kLeastPierPlanGap = 1.0f;  // metres

bool roadLevel(const ProfileLane& lane) { return lane.height < kRoadLevel; }

float nominalHalfWidth(const Road& r) {
  float w = 0.0f;
  for (const ProfileLane& lane : r.profile.lanes) w += lane.width;
  return w / 2.0f;
}

// True when the tunnel covers its road up to the node at that end.
bool reaches(const Tunnel& t, bool atStart, float length) {
  return atStart ? std::min(t.s0, t.s1) < kPortalReach
                 : std::max(t.s0, t.s1) > length - kPortalReach;
}

// True when the tunnel of road r covers the road up to the node at either end.
bool reachesNode(const Tunnel& t, const Road& r, uint32_t node, float length) {
  return (r.a == node && reaches(t, true, length)) || (r.b == node && reaches(t, false, length));
}

// Builds each road's curve once for a whole run; the roads do not change meanwhile.
struct CurveCache {
  const Network& net;
  std::unordered_map<uint32_t, RoadCurve> curves;

  const RoadCurve& of(const Road& r) {
    auto it = curves.find(r.id);
    if (it == curves.end()) it = curves.emplace(r.id, net.buildRoadCurve(r)).first;
    return it->second;
  }
};

}  // namespace

float Barrier::lateralAt(const Profile& profile, float s, int32_t* facing) const {
  const int32_t n = int32_t(profile.lanes.size());
  const float w = barrierType(std::clamp(kind, 0, kBarrierTypeCount - 1))->width / 2.0f;
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (!roadLevel(profile.lanes[size_t(i)])) continue;
    if (first < 0) first = i;
    last = i;
  }
  auto B = [&](int32_t i) { return profile.boundaryAt(i, s); };
  const float leftEdge = n > 0 ? B(0) + w : 0.0f;
  const float rightEdge = n > 0 ? B(n) - w : 0.0f;

  float t = 0.0f;
  int32_t face = 0;
  switch (line) {
    case LineLeftEdge:
      t = leftEdge;
      face = 1;
      break;
    case LineRightEdge:
      t = rightEdge;
      face = -1;
      break;
    case LineLeftCurb:
      t = first >= 0 ? B(first) - w : leftEdge;
      face = 1;
      break;
    case LineRightCurb:
      t = last >= 0 ? B(last + 1) + w : rightEdge;
      face = -1;
      break;
    case LineMedian: {
      int32_t median = -1;
      for (int32_t i = 0; i < n && median < 0; ++i) {
        const int32_t type = profile.lanes[size_t(i)].type;
        if (type == LaneMedian || type == LaneBarrier) median = i;
      }
      int32_t split = -1;  // last boundary between lanes of opposite directions
      for (int32_t i = 1; i < n; ++i) {
        const int32_t d0 = profile.lanes[size_t(i - 1)].dir, d1 = profile.lanes[size_t(i)].dir;
        if (d0 != 0 && d1 != 0 && d0 != d1) split = i;
      }
      if (median >= 0)
        t = (B(median) + B(median + 1)) / 2.0f;
      else if (split >= 0)
        t = B(split);
      else if (first >= 0)
        t = (B(first) + B(last + 1)) / 2.0f;
      break;
    }
    default:
      break;
  }
  if (facing) *facing = face;
  return t + shift;
}

int32_t Network::autoBarriers(uint32_t roadId, int32_t kind) {
  const Road* road = findRoad(roadId);
  if (!road) return 0;
  // The new barriers are measured first: without ids for them nothing changes.
  std::vector<Barrier> added;
  const RoadCurve curve = buildRoadCurve(*road);
  const float L = curve.length;
  const float h = nominalHalfWidth(*road);

  auto addPair = [&](float s0, float s1) {
    if (s1 - s0 < kMinBarrierRun) return;
    for (int32_t line : {LineLeftEdge, LineRightEdge}) {
      Barrier b;
      b.road = roadId;
      b.kind = kind;
      b.s0 = s0;
      b.s1 = s1;
      b.line = line;
      added.push_back(b);
    }
  };

  bool open = false;
  float start = 0.0f;
  float s = 0.0f;
  // A length that is no number has no stretch to measure.
  for (int32_t k = 0; std::isfinite(L) && k <= kMaxRoadSteps; ++k) {
    s = std::min(kBarrierStep * float(k), L);
    const CurveFrame f = curve.frameAt(s);
    const vec3 left = f.pos - f.lateral * h;
    const vec3 right = f.pos + f.lateral * h;
    const float ground =
        std::max(terrain.heightAt(left.x, left.z), terrain.heightAt(right.x, right.z));
    const bool raised = f.pos.y - kDeckDepth - ground >= kMinClearance;
    if (raised && !open) {
      open = true;
      start = std::max(s - 1.0f, 0.0f);
    } else if (!raised && open) {
      open = false;
      addPair(start, std::max(s - 1.0f, start));
    }
    if (s >= L) break;
  }
  // Still raised at the road's end (or where the walk gave up on a huge road).
  if (open) addPair(start, s);
  if (!idsLeft(added.size())) return -1;
  std::erase_if(barriers, [&](const Barrier& b) {
    return b.road == roadId && b.kind == kind &&
           (b.line == LineLeftEdge || b.line == LineRightEdge);
  });
  for (Barrier& b : added) {
    b.id = nextId++;
    barriers.push_back(b);
  }
  return int32_t(added.size());
}

int32_t Network::autoPiers(uint32_t roadId, float spacing, const NodeReachTable* reach) {
  const Road* road = findRoad(roadId);
  if (!road) return 0;
  const RoadCurve curve = buildRoadCurve(*road, reach);
  const float L = curve.length;
  spacing = spacing >= kMinPierSpacing ? spacing : kMinPierSpacing;  // NaN too
  // Only a road whose length is more than spacing / gap times its plan (at
  // the least spacing, a grade of about 390 %) spreads its piers further.
  double plan = 0.0;
  for (size_t i = 1; i < curve.frames.size(); ++i) {
    const vec3 d = curve.frames[i].pos - curve.frames[i - 1].pos;
    plan += std::sqrt(double(d.x) * d.x + double(d.z) * d.z);
  }
  const double planSpacing =
      plan > 0.0 ? double(L) / plan * kLeastPierPlanGap : std::numeric_limits<double>::infinity();
  if (!(planSpacing <= double(spacing))) spacing = planSpacing < 1e30 ? float(planSpacing) : L;
  const float m = std::min(0.2f * L, kPierEndMargin);
  const float u = L - 2.0f * m;
  if (!(u > 0.5f)) {
    std::erase_if(piers, [&](const Pier& p) { return p.road == roadId; });
    return 0;
  }

  // The leftover of the usable length is split evenly between both ends.
  const float first = std::fmod(u, spacing) / 2.0f + m + std::min(u, spacing) / 2.0f;
  // The new piers are measured first: without ids for them nothing changes.
  std::vector<Pier> added;
  float prev = -std::numeric_limits<float>::infinity();
  for (int32_t k = 0; k < kMaxRoadSteps; ++k) {
    const float s = first + spacing * float(k);
    if (!(s < L - m - 1.0f) || !(s > prev)) break;  // on huge roads s stops advancing
    prev = s;
    const CurveFrame f = curve.frameAt(s);
    if (f.pos.y - kDeckDepth - terrain.heightAt(f.pos.x, f.pos.z) < kMinClearance) continue;
    const bool inTunnel = std::any_of(tunnels.begin(), tunnels.end(), [&](const Tunnel& t) {
      // Either way round: elsewhere a tunnel's stretch is read as min..max too.
      return t.road == roadId && std::min(t.s0, t.s1) - kPierTunnelGap <= s &&
             s <= std::max(t.s0, t.s1) + kPierTunnelGap;
    });
    if (inTunnel) continue;
    Pier p;
    p.road = roadId;
    p.s = s;
    added.push_back(p);
  }
  if (!idsLeft(added.size())) return -1;
  std::erase_if(piers, [&](const Pier& p) { return p.road == roadId; });
  for (Pier& p : added) {
    p.id = nextId++;
    piers.push_back(p);
  }
  return int32_t(added.size());
}

std::vector<uint32_t> Network::fitAutoTunnels(bool* refused) {
  if (refused) *refused = false;
  std::vector<uint32_t> changed;
  CurveCache cache{*this, {}};

  // Portal radius per node, visited by ascending node id so that the same
  // edit always gives the new tunnels the same ids.
  std::map<uint32_t, float> portals;
  for (const Tunnel& t : tunnels) {
    const Road* r = findRoad(t.road);
    if (!r) continue;
    const float L = cache.of(*r).length;
    const float radius = tunnelDiameter(t) / 2.0f;
    for (bool atStart : {true, false}) {
      if (!reaches(t, atStart, L)) continue;
      float& portal = portals[atStart ? r->a : r->b];  // 0 when new
      portal = std::max(portal, radius);
    }
  }

  // Continuations into the roads at each portal; they are only appended
  // here, so running out of ids takes them back and leaves the map as it was.
  const size_t tunnelsBefore = tunnels.size();
  const uint32_t firstId = nextId;
  for (const auto& [node, radius] : portals) {
    for (uint32_t id : roadsAtNode(node)) {
      const Road* r = findRoad(id);
      if (!r) continue;
      const RoadCurve& curve = cache.of(*r);
      const float L = curve.length;
      const bool atStart = r->a == node;
      // Clang before 16 cannot capture a structured binding: captured by copy.
      const bool covered = std::any_of(
          tunnels.begin(), tunnels.end(),
          [&, at = node](const Tunnel& t) { return t.road == id && reachesNode(t, *r, at, L); });
      if (covered || !(L >= kMinTunnelRoad)) continue;
      if (!idsLeft(1)) {
        tunnels.resize(tunnelsBefore);
        nextId = firstId;
        if (refused) *refused = true;
        return {};
      }
      const float cover = terrain.coveredLength(curve, atStart, radius);
      Tunnel t;
      t.id = nextId++;
      t.road = id;
      t.s0 = atStart ? 0.0f : L - cover;
      t.s1 = atStart ? cover : L;
      t.diameter = 0.0f;
      t.autoPlaced = true;
      tunnels.push_back(t);
      changed.push_back(id);
    }
  }

  // Refit the automatic tunnels to the widest other tunnel at their portal.
  for (size_t i = 0; i < tunnels.size(); ++i) {
    if (!tunnels[i].autoPlaced) continue;
    const Road* r = findRoad(tunnels[i].road);
    if (!r) continue;
    const RoadCurve& curve = cache.of(*r);
    const float L = curve.length;
    for (bool atStart : {true, false}) {
      const uint32_t node = atStart ? r->a : r->b;
      if (!portals.count(node) || !reaches(tunnels[i], atStart, L)) continue;
      float D = 0.0f;
      for (const Tunnel& other : tunnels) {
        if (other.id == tunnels[i].id) continue;
        const Road* o = findRoad(other.road);
        if (!o) continue;
        if (reachesNode(other, *o, node, cache.of(*o).length))
          D = std::max(D, tunnelDiameter(other) / 2.0f);
      }
      if (D == 0.0f) continue;
      const float cover = terrain.coveredLength(curve, atStart, D);
      const float s0 = atStart ? 0.0f : L - cover;
      const float s1 = atStart ? cover : L;
      Tunnel& t = tunnels[i];
      if (std::fabs(std::min(t.s0, t.s1) - s0) > kRefitTolerance ||
          std::fabs(std::max(t.s0, t.s1) - s1) > kRefitTolerance) {
        t.s0 = s0;
        t.s1 = s1;
        changed.push_back(t.road);
      }
      break;
    }
  }
  return changed;
}

int32_t Network::autoTunnels() {
  const size_t before = tunnels.size();
  bool refused = false;
  fitAutoTunnels(&refused);
  return refused ? -1 : int32_t(tunnels.size() - before);
}

}  // namespace tarvane
