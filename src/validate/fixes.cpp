/*
 * Carries out the fixes that findings offer. applyFix sends an action by its kind to one of three
 * groups (node, tunnel or barrier, road); the chosen case edits the network in place and only
 * marks in the geometry cache what has to be rebuilt, so the caller must update the cache before
 * reading geometry again. fixMap is the automatic loop on top: it tries each fix on copies of the
 * network and cache, validates the result and keeps it only if the report got better. Each kept
 * fix starts a new round over the new report, until a round keeps nothing or a limit is reached.
 */
#include <algorithm>
#include <set>
#include <tuple>

#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "model/enums.h"
#include "model/network.h"
#include "validate/validator.h"

namespace tarvane {

namespace {

constexpr int32_t kSmoothSweeps = 4;

// What a fix tells the geometry cache to rebuild.
void markRoad(const Network& net, GeoCache& cache, uint32_t road) {
  cache.dirtyRoads.insert(road);
  // The end nodes can be found only while the road is still in the map, so a fix that deletes a
  // road has to mark it first, as kind 9 does.
  if (const Road* r = net.findRoad(road)) {
    cache.dirtyNodes.insert(r->a);
    cache.dirtyNodes.insert(r->b);
  }
  cache.decalsDirty = true;
}

// Marks the node and each road that meets there, and through markRoad the far ends of those roads
// as well, so neighbouring junctions are rebuilt too. A road of 0 means there is no extra road to
// mark.
void markNode(const Network& net, GeoCache& cache, uint32_t node, uint32_t road = 0) {
  if (road) markRoad(net, cache, road);
  cache.dirtyNodes.insert(node);
  cache.decalsDirty = true;
  for (uint32_t r : net.roadsAtNode(node)) markRoad(net, cache, r);
}

void rebuildAll(GeoCache& cache) {
  cache.allDirty = true;
  cache.terrainDirty = true;
}

// Splits both roads at their crossing and joins the pieces in one node;
// the map is left as it was when either split fails.
bool joinCrossing(Network& net, GeoCache& cache, const FixAction& fix, uint32_t* createdNode) {
  const RoadGeo* ga = cache.findRoad(uint32_t(fix.id));
  const RoadGeo* gb = cache.findRoad(uint32_t(fix.id2));
  if (!ga || !gb) return false;
  // Both distances are read before either split, while the cached curves still match the roads in
  // the network.
  const float sa = ga->curve.project(fix.point);
  const float sb = gb->curve.project(fix.point);
  // The first split may succeed and the second fail, so the whole network is kept to go back to.
  Network before = net;
  const uint32_t na = net.splitRoad(uint32_t(fix.id), sa);
  const uint32_t nb = na ? net.splitRoad(uint32_t(fix.id2), sb) : 0;
  if (!na || !nb) {
    net = std::move(before);
    return false;
  }
  Node* a = net.findNode(na);
  const Node* b = net.findNode(nb);
  // The two new nodes meet halfway, in height too: roads at 0 m and 6 m join at 3 m. The merge
  // keeps na, which is the node marked and handed back.
  a->pos = (a->pos + b->pos) * 0.5f;
  net.mergeNodes(na, nb);
  markNode(net, cache, na);
  if (createdNode) *createdNode = na;
  return true;
}

// Each sweep moves every inner point halfway to the midpoint of its neighbours in plan; heights
// and both end points stay. With x at 0, 8, 0 the middle goes 4, 2, 1, 0.5 over the four sweeps.
// Points move in place, so each one already sees its predecessor's new position.
void smoothPlan(Network& net, Road& road) {
  std::vector<vec3> p = net.controlPolygon(road);
  const size_t n = p.size();
  for (int32_t sweep = 0; sweep < kSmoothSweeps; ++sweep) {
    for (size_t i = 1; i + 1 < n; ++i) {
      p[i].x += 0.5f * ((p[i - 1].x + p[i + 1].x) / 2.0f - p[i].x);
      p[i].z += 0.5f * ((p[i - 1].z + p[i + 1].z) / 2.0f - p[i].z);
    }
  }
  // The polygon begins with the road's start point, so control point k is polygon point k + 1.
  for (size_t k = 0; k < road.ctrl.size() && k + 1 < n; ++k) road.ctrl[k] = p[k + 1];
}

// Sets the control points' heights on a straight line between the two ends, by distance along the
// polygon in plan. With ends at 0 m and 10 m height and 100 m apart, a control point 30 m along
// gets 3 m. If the plan length is zero they all take the start's height, which avoids a division
// by zero.
void evenGrade(Network& net, Road& road) {
  const std::vector<vec3> p = net.controlPolygon(road);
  const size_t n = p.size();
  std::vector<float> dist(n, 0.0f);
  for (size_t j = 1; j < n; ++j)
    dist[j] = dist[j - 1] + glm::length(glm::vec2(p[j].x - p[j - 1].x, p[j].z - p[j - 1].z));
  const float total = n ? dist[n - 1] : 0.0f;
  for (size_t k = 0; k < road.ctrl.size() && k + 1 < n; ++k)
    road.ctrl[k].y = p[0].y + (p[n - 1].y - p[0].y) * (total > 0.0f ? dist[k + 1] / total : 0.0f);
}

// Clamps a stretch s0..s1 into its road's curve; false without geometry.
bool trimToRoad(GeoCache& cache, const Network& net, uint32_t road, float& s0, float& s1) {
  const RoadGeo* geo = cache.findRoad(road);
  if (!geo) return false;
  const float L = geo->curve.length;
  // s0 and s1 are references into the caller's tunnel or barrier, so the clamp edits it directly:
  // -5..130 on a 120 m curve becomes 0..120.
  s0 = std::clamp(s0, 0.0f, L);
  s1 = std::clamp(s1, 0.0f, L);
  markRoad(net, cache, road);
  return true;
}

// Fixes at a node: its links, bans and rules, a joined crossing, an ease or a gore.
bool fixAtNode(Network& net, GeoCache& cache, const FixAction& fix, uint32_t* createdNode) {
  const uint32_t id = uint32_t(fix.id);
  switch (fix.kind) {
    case 1: {
      Node* node = net.findNode(id);
      if (!node || !node->manualLinks) return false;
      node->manualLinks = false;
      node->links.clear();
      markNode(net, cache, id);
      return true;
    }
    case 3: {
      Node* node = net.findNode(id);
      if (!node) return false;
      const uint32_t road = uint32_t(fix.id2);
      const size_t before = node->banned.size();
      node->banned.erase(std::remove_if(node->banned.begin(), node->banned.end(),
                                        [&](const std::pair<uint32_t, uint32_t>& p) {
                                          // A lane of -2 matches the road as the second of the
                                          // pair, any other value as the first. With bans {4, 7}
                                          // and {7, 9} and road 7, -2 removes {4, 7} and otherwise
                                          // {7, 9} goes.
                                          return (fix.lane == -2 ? p.second : p.first) == road;
                                        }),
                         node->banned.end());
      // Nothing removed counts as a failed fix, so nothing is marked.
      if (node->banned.size() == before) return false;
      markNode(net, cache, id);
      return true;
    }
    case 5: {
      const Node* found = net.findNode(id);
      if (!found) return false;
      const std::vector<LaneConnection> movements = laneConnections(net, cache, id, false, false);
      Node* node = net.findNode(id);
      node->links.erase(std::remove_if(node->links.begin(), node->links.end(),
                                       [&](const LaneLink& l) {
                                         // A link stays if at least one of the node's movements
                                         // matches it; the rest are dropped.
                                         for (const LaneConnection& c : movements)
                                           if (sameLink(l, c)) return false;
                                         return true;
                                       }),
                        node->links.end());
      markNode(net, cache, id);
      return true;
    }
    case 6: {
      Node* node = net.findNode(id);
      if (!node) return false;
      node->rules.clear();
      markNode(net, cache, id);
      return true;
    }
    case 7:
      return joinCrossing(net, cache, fix, createdNode);
    case 22: {
      const uint32_t road = uint32_t(fix.id2);
      if (!net.findRoad(road) || !net.easeIntoLine(id, road, 0.0f, nullptr)) return false;
      markRoad(net, cache, road);
      // The node is looked up again because the easing has edited the network since; it is marked
      // only if it is still there.
      if (net.findNode(id)) markNode(net, cache, id);
      return true;
    }
    case 23: {
      // The value serves as a yes or no here: above 0.5 is yes.
      if (!net.findNode(id) || !net.fillGore(id, fix.value > 0.5f, nullptr)) return false;
      markNode(net, cache, id);
      return true;
    }
    default:
      return false;
  }
}

// Fixes of a tunnel or a barrier.
bool fixTunnelOrBarrier(Network& net, GeoCache& cache, const FixAction& fix) {
  const uint32_t id = uint32_t(fix.id);
  switch (fix.kind) {
    case 15: {
      if (!net.findTunnel(id)) return false;
      net.removeTunnel(id);
      rebuildAll(cache);
      return true;
    }
    case 16: {
      Tunnel* t = net.findTunnel(id);
      return t && trimToRoad(cache, net, t->road, t->s0, t->s1);
    }
    case 17: {
      Barrier* b = net.findBarrier(id);
      return b && trimToRoad(cache, net, b->road, b->s0, b->s1);
    }
    default:
      return false;
  }
}

// Fixes of a road: its lanes, its plan and grade, its piers, or the road itself.
bool fixRoad(Network& net, GeoCache& cache, const FixAction& fix, float pierSpacing) {
  const uint32_t id = uint32_t(fix.id);
  switch (fix.kind) {
    case 2: {
      Road* road = net.findRoad(id);
      // The sign is tested before the cast, since a negative lane would turn into a huge size_t.
      if (!road || fix.lane < 0 || size_t(fix.lane) >= road->profile.lanes.size()) return false;
      road->profile.lanes[size_t(fix.lane)].turns = 0;
      markRoad(net, cache, id);
      return true;
    }
    case 4: {
      Road* road = net.findRoad(id);
      if (!road) return false;
      for (ProfileLane& l : road->profile.lanes) l.dir = -l.dir;
      markNode(net, cache, road->a, id);
      cache.dirtyNodes.insert(road->b);
      return true;
    }
    case 8: {
      const Road* road = net.findRoad(id);
      if (!road) return false;
      // The end ids are copied out because the road pointer must not be used once the road is
      // removed.
      const uint32_t a = road->a, b = road->b;
      net.removeRoad(id, false);
      // A loop has the same node at both ends and needs no merge. Either node may also be gone
      // after the removal, so both are looked up.
      if (a != b && net.findNode(a) && net.findNode(b)) net.mergeNodes(a, b);
      rebuildAll(cache);
      if (net.findNode(a)) markNode(net, cache, a);
      return true;
    }
    case 9: {
      if (!net.findRoad(id)) return false;
      markRoad(net, cache, id);
      net.removeRoad(id, true);
      rebuildAll(cache);
      return true;
    }
    case 10: {
      Road* road = net.findRoad(id);
      if (!road || road->ctrl.empty()) return false;
      smoothPlan(net, *road);
      markRoad(net, cache, id);
      return true;
    }
    case 11: {
      Road* road = net.findRoad(id);
      if (!road) return false;
      evenGrade(net, *road);
      markRoad(net, cache, id);
      return true;
    }
    case 12: {
      Road* road = net.findRoad(id);
      if (!road || fix.lane < 0 || size_t(fix.lane) >= road->profile.lanes.size()) return false;
      road->profile.lanes[size_t(fix.lane)].width = fix.value;
      markRoad(net, cache, id);
      return true;
    }
    case 13: {
      Road* road = net.findRoad(id);
      if (!road) return false;
      road->profile.clearShape();
      markRoad(net, cache, id);
      return true;
    }
    case 14: {
      if (!net.findRoad(id) || net.autoPiers(id, pierSpacing) == 0) return false;
      rebuildAll(cache);
      markRoad(net, cache, id);
      return true;
    }
    case 20: {
      Road* road = net.findRoad(id);
      if (!road || road->profile.lanes.empty()) return false;
      bool changed = false;
      for (ProfileLane& l : road->profile.lanes) {
        // Only drivable lanes above the new limit are lowered: with a value of 50, lanes at 80 and
        // 30 become 50 and 30. If none was above it, the fix fails.
        if (l.isDrivable() && l.speed > fix.value) {
          l.speed = fix.value;
          changed = true;
        }
      }
      if (!changed) return false;
      markRoad(net, cache, id);
      return true;
    }
    case 21: {
      Road* road = net.findRoad(id);
      if (!road || road->bankMode == BankAutomatic) return false;
      road->bankMode = BankAutomatic;
      markRoad(net, cache, id);
      return true;
    }
    default:
      return false;  // 0, 18 and 19 open a tool; others are unknown
  }
}

bool carryOut(Network& net, GeoCache& cache, const FixAction& fix, float pierSpacing,
              uint32_t* createdNode) {
  switch (fix.kind) {
    case 1:
    case 3:
    case 5:
    case 6:
    case 7:
    case 22:
    case 23:
      return fixAtNode(net, cache, fix, createdNode);
    case 15:
    case 16:
    case 17:
      return fixTunnelOrBarrier(net, cache, fix);
    // Unknown kinds end up here as well, and fixRoad turns them down.
    default:
      return fixRoad(net, cache, fix, pierSpacing);
  }
}

}  // namespace

bool applyFix(Network& network, GeoCache& cache, const FixAction& fix, float pierSpacing,
              uint32_t* createdNode) {
  if (!carryOut(network, cache, fix, pierSpacing, createdNode)) return false;
  // Runs only after a fix that succeeded, and before the caller updates the cache.
  network.tidySplits();
  return true;
}

namespace {

constexpr float kFixPierSpacing = 24.0f;

// Fewer errors, or as many and fewer warnings, or as many of both and fewer notes.
bool better(const ValidationReport& after, const ValidationReport& before) {
  // Tuples compare from the left, so 1 error with 9 warnings beats 2 errors with none. Equal
  // counts are not better, so a fix that changes no count is never kept.
  return std::tie(after.errors, after.warnings, after.notes) <
         std::tie(before.errors, before.warnings, before.notes);
}

// A fix and the item it works on; its value and point do not make it another fix.
using FixKey = std::tuple<int32_t, int32_t, int32_t, int32_t>;

// Since value and point are left out, an action offered again later with another value counts as
// already tried.
FixKey keyOf(const FixAction& a) { return {a.kind, a.id, a.id2, a.lane}; }

}  // namespace

FixRun fixMap(Network& network, GeoCache& cache, const std::string& code,
              const std::string& simulator) {
  FixRun run;
  // Kept for the whole run, not per round: a fix that did not help once is not tried again, even
  // after others have changed the map.
  std::set<FixKey> tried;
  std::set<std::string> reported;
  int32_t trials = 0;
  ValidationReport report = validateMap(network, cache, false, simulator);
  bool applied = true;
  while (applied && run.fixed < kMaxFixes && trials < kMaxFixTrials) {
    applied = false;
    for (const Finding& f : report.findings) {
      // Without a code, findings of severity 0 and 1 are worked on; with one, those of that code
      // are, whatever their severity.
      const bool candidate = code.empty() ? f.severity == 0 || f.severity == 1 : f.code == code;
      if (!candidate) continue;
      bool triedOne = false;
      for (const FixAction& a : f.fixes) {
        if (a.opensEditor() || !tried.insert(keyOf(a)).second) continue;
        if (trials == kMaxFixTrials) break;
        // A trial is counted even when the fix then fails to apply.
        ++trials;
        triedOne = true;
        Network trialNet = network;
        GeoCache trialCache = cache;
        if (!applyFix(trialNet, trialCache, a, kFixPierSpacing, nullptr)) continue;
        // applyFix only marked the cache, so it has to be rebuilt before validation reads it.
        trialCache.update(trialNet);
        ValidationReport after = validateMap(trialNet, trialCache, false, simulator);
        if (!better(after, report)) continue;
        run.lines.push_back(formatText("fixed  %-24s %s", f.code.c_str(), a.label.c_str()));
        // Network, cache and report are replaced together so that the next round's findings
        // describe the map they are tried on.
        network = std::move(trialNet);
        cache = std::move(trialCache);
        // This replaces the findings that f and a refer to. The log line is therefore written
        // before it, and both loops are left without touching either again.
        report = std::move(after);
        ++run.fixed;
        applied = true;
        break;
      }
      if (applied) break;
      // Each code is reported at most once per run, and only if a fix of the finding was really
      // tried in this round.
      if (triedOne && reported.insert(f.code).second)
        run.lines.push_back(f.code + ": no fix improves this");
    }
  }
  return run;
}

}  // namespace tarvane
