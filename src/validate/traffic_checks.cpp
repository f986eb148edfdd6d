/*
 * Walks the nodes of a road network and turns traffic problems into findings with suggested fixes.
 * checkTraffic gathers a node's road ends once, reports its lane flow issues and, where the node
 * is a junction, goes on to unreached lanes, stale manual links, signals and priority. The lane
 * flow helpers share one NodeMovements per node, which works out its lists on first request and
 * keeps them, so asking about more lanes does not recompute them. The other two public functions
 * answer for a single lane or issue and build a NodeMovements of their own.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "geometry/junction_topology.h"
#include "model/country.h"
#include "model/enums.h"
#include "model/network.h"
#include "scenario/signal_program.h"
#include "validate/validator.h"

namespace tarvane {

using validation::junctionLabel;

namespace {

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

FixAction openJunctionEditor(uint32_t node) { return makeFix(0, "Open the Junction Editor", node); }
FixAction automaticLinks(uint32_t node) {
  return makeFix(1, "Use automatic lane connections", node);
}

// Reports either on the node's signal program or on its phases, not both. For phases, a crossing
// pair of movements counts when some phase holds both of the roads they come from. The movements
// must be the same list the conflicts were computed from, because first and second are indexes
// into it.
void signalFindings(const Network& network, const Node& node, const std::vector<JunctionArm>& arms,
                    const std::vector<LaneConnection>& movements,
                    const std::vector<LaneConflict>& conflicts, std::vector<Finding>& findings) {
  // An enabled program takes the place of node.phases, so the return below keeps the phase checks
  // from running on phases that are not in use.
  if (node.program.enabled) {
    for (const SignalProblem& p : checkSignalProgram(network, node, arms, movements, conflicts)) {
      Finding& f = addFinding(
          findings, p.error ? 0 : 1, p.error ? "signal-program" : "signal-program-warning",
          "Signal program at " + junctionLabel(node.id) + ": " + p.message, 2, node.id, node.pos);
      f.fixes.push_back(openJunctionEditor(node.id));
    }
    return;
  }
  std::map<uint32_t, std::vector<int32_t>> phaseOf;
  if (node.phases.empty()) {
    // Without defined phases every arm gets a phase of its own, numbered by its index. Roads 4 and
    // 9 on arms 0 and 1 give {4: [0], 9: [1]}, so movements from different roads never share a
    // phase here.
    for (size_t k = 0; k < arms.size(); ++k) phaseOf[arms[k].road].push_back(int32_t(k));
  } else {
    for (size_t p = 0; p < node.phases.size(); ++p)
      for (uint32_t r : node.phases[p].roads) phaseOf[r].push_back(int32_t(p));
    // An arm without incoming lanes needs no green, so its absence from the phases is not
    // reported.
    for (const JunctionArm& arm : arms) {
      if (arm.lanesIn.empty() || phaseOf.count(arm.road)) continue;
      Finding& f = addFinding(findings, 1, "signal-missing",
                              "Signal-controlled " + junctionLabel(node.id) +
                                  ": the approach from road " + std::to_string(arm.road) +
                                  " is in no phase, so its traffic light never turns green "
                                  "(missing signal definition).",
                              2, node.id, arm.position);
      f.fixes.push_back(openJunctionEditor(node.id));
    }
  }
  // The turn that cuts across oncoming traffic: left where traffic keeps right, right where it
  // keeps left.
  const uint8_t farTurn = findCountry(network.country).drivesLeft ? TurnRight : TurnLeft;
  int32_t conflicting = 0, permissive = 0;
  std::string example;
  vec3 at{0.0f};
  for (const LaneConflict& c : conflicts) {
    if (c.kind != ConflictCrossing) continue;
    const LaneConnection& a = movements[size_t(c.first)];
    const LaneConnection& b = movements[size_t(c.second)];
    // A road in no phase has no entry here and cannot be green together with another, so the pair
    // is dropped. A missing second road has the same effect by leaving shared false.
    auto pa = phaseOf.find(a.fromRoad);
    if (pa == phaseOf.end()) continue;
    auto pb = phaseOf.find(b.fromRoad);
    bool shared = false;
    // One common phase is enough. With the first road in phases 0 and 2 and the second in 1 and 2,
    // phase 2 makes the pair shared.
    if (pb != phaseOf.end())
      for (int32_t p : pa->second)
        if (std::find(pb->second.begin(), pb->second.end(), p) != pb->second.end()) shared = true;
    if (!shared) continue;
    // A pair is an error only if neither movement is a far turn or a U-turn. Two straight
    // movements that cross are conflicting, while a straight one crossed by a far turn is
    // permissive, since the turning driver gives way.
    if (a.turn != farTurn && b.turn != farTurn && a.turn != TurnU && b.turn != TurnU) {
      // True for the first pair only, so the position and the example text both describe that pair
      // while the counter goes on for the rest.
      if (conflicting++ == 0) {
        at = c.position;
        example = formatText("road %u to road %u crosses road %u to road %u", a.fromRoad, a.toRoad,
                             b.fromRoad, b.toRoad);
      }
    } else {
      ++permissive;
    }
  }
  if (conflicting > 0) {
    Finding& f = addFinding(
        findings, 0, "conflicting-connections",
        junctionLabel(node.id) +
            " contains conflicting connections: " + std::to_string(conflicting) +
            " pair(s) of movements cross while the same phase is green (" + example + ").",
        2, node.id, at);
    f.fixes.push_back(openJunctionEditor(node.id));
  }
  // Severity 2 is the mildest used here, and no fix is attached because giving way is an accepted
  // way to run a phase.
  if (permissive > 0)
    addFinding(findings, 2, "permissive-left",
               junctionLabel(node.id) + ": " + std::to_string(permissive) +
                   " left turn(s) cross oncoming traffic in the same phase (permissive: they give "
                   "way).",
               2, node.id, node.pos);
}

}  // namespace

namespace {

// Packs the road into the high 32 bits and the lane into the low 32, so road 5, lane 2 becomes
// 0x0000000500000002. Casting the lane to uint32_t first keeps a negative lane from sign-extending
// over the road bits.
uint64_t laneKey(uint32_t road, int32_t lane) { return (uint64_t(road) << 32) | uint32_t(lane); }

// What the findings of one node read of its movements, each list worked out
// once for the node and looked up by lane, however many lanes it has.
class NodeMovements {
 public:
  // The network, cache and node are held by reference and must outlive this object. Here the arms
  // stay unset until arms() is first called.
  NodeMovements(const Network& network, const GeoCache& cache, const Node& node)
      : network_(network), cache_(cache), node_(node) {}
  // Takes a copy of arms the caller already has, so arms() does not compute them again. They must
  // belong to this node.
  NodeMovements(const Network& network, const GeoCache& cache, const Node& node,
                const std::vector<JunctionArm>& arms)
      : network_(network), cache_(cache), node_(node), arms_(arms) {}

  const std::vector<JunctionArm>& arms() {
    if (!arms_) arms_ = junctionArms(network_, cache_, node_.id);
    return *arms_;
  }
  // Of the movements with inactive ones, from the lane: one allowed but not
  // active (bit 1), one not allowed (bit 2).
  uint8_t blockedFrom(uint32_t road, int32_t lane) {
    withInactive();
    const auto it = blocked_.find(laneKey(road, lane));
    return it == blocked_.end() ? 0 : it->second;
  }
  // Whether a banned movement enters the road.
  bool bannedInto(uint32_t road) {
    withInactive();
    return bannedInto_.count(road) != 0;
  }
  // Whether an automatic movement in force leaves from the lane.
  bool automaticFrom(uint32_t road, int32_t lane) {
    // The optional tells "not worked out yet" from "worked out and empty", so a node without
    // automatic movements is still computed only once.
    if (!automatic_) {
      automatic_.emplace();
      for (const LaneConnection& c :
           laneConnections(network_, cache_, node_.id, false, true, false))
        automatic_->insert(laneKey(c.fromRoad, c.fromLane));
    }
    return automatic_->count(laneKey(road, lane)) != 0;
  }

 private:
  // Fills blocked_ and bannedInto_ in one pass, so every reader of either must call this first.
  // The flag is needed because both may rightly stay empty after the pass.
  void withInactive() {
    if (inactiveRead_) return;
    inactiveRead_ = true;
    for (const LaneConnection& c :
         laneConnections(network_, cache_, node_.id, true, false, false)) {
      // A new entry starts at 0 and gathers bits over all movements from the lane. One movement
      // that is inactive and another that is banned give 3; a lane with only active, allowed
      // movements stays 0, which reads the same as no entry.
      uint8_t& bits = blocked_[laneKey(c.fromRoad, c.fromLane)];
      if (c.allowed && !c.active) bits |= 1;
      if (!c.allowed) {
        bits |= 2;
        bannedInto_.insert(c.toRoad);
      }
    }
  }

  const Network& network_;
  const GeoCache& cache_;
  const Node& node_;
  std::optional<std::vector<JunctionArm>> arms_;
  bool inactiveRead_ = false;
  std::unordered_map<uint64_t, uint8_t> blocked_;
  std::unordered_set<uint32_t> bannedInto_;
  std::optional<std::unordered_set<uint64_t>> automatic_;
};

// Returns the first cause that applies and appends its fix, so the order of the tests decides what
// the user is told. If blockedFrom gives 3, the turn permissions are named and the ban is not. The
// last text comes without a fix.
std::string explainNoSuccessor(NodeMovements& moves, const Node& node, uint32_t road, int32_t lane,
                               std::vector<FixAction>& fixes) {
  const uint8_t blocked = moves.blockedFrom(road, lane);
  const bool turnBlocked = blocked & 1, banned = blocked & 2;
  // Manual links are blamed only if an automatic movement would leave from this lane; otherwise
  // dropping them would not help it.
  if (node.manualLinks && moves.automaticFrom(road, lane)) {
    fixes.push_back(automaticLinks(node.id));
    return "this junction's lane connections are set by hand, and none leaves from it";
  }
  if (turnBlocked) {
    fixes.push_back(makeFix(2, "Let it turn wherever its position allows", road, 0, lane));
    return "its turn permissions forbid every way out";
  }
  if (banned) {
    // The final -1 goes with movements from the road; the fix with the same code for movements
    // into a road passes -2.
    fixes.push_back(makeFix(3, "Allow every movement from this road", node.id, road, -1));
    return "the junction's movement table bans every way out from this road";
  }
  return "no road here has a lane leaving in a direction it could take";
}

// Builds a finding from an issue: a code from the message, then a severity, fixes that suit the
// code, and the element to select.
Finding laneFlowFinding(NodeMovements& moves, const Network& network, const Node& node,
                        const LaneFlowIssue& issue) {
  const std::string& m = issue.message;
  // The code is found by searching the message text, so these phrases must stay in step with the
  // wording laneFlowIssues produces. The first match wins, and a message that matches none falls
  // through to lane-no-successor.
  const char* code = contains(m, "head-on")               ? "head-on"
                     : contains(m, "away from")           ? "lanes-apart"
                     : contains(m, "dead end")            ? "one-way-dead-end"
                     : contains(m, "lane split")          ? "split-mismatch"
                     : contains(m, "Nothing can")         ? "road-unreachable"
                     : contains(m, "with no lane change") ? "lane-count-jump"
                                                          : "lane-no-successor";
  const std::string c = code;
  Finding f;
  f.code = code;
  // Tests the phrase itself and not the code, so a message that also matched an earlier phrase,
  // such as "lane split", still gets severity 1 when it contains this one.
  f.severity = (contains(m, "with no lane change") || c == "road-unreachable") ? 1 : 0;
  f.message = m;
  const bool junction = node.isJunction(network);
  // Only at a junction and for a known lane can the cause be looked up, and then the message is
  // rewritten. Lanes count from 0, so lane 0 is shown as "Lane 1".
  if (c == "lane-no-successor" && issue.lane >= 0 && junction) {
    const std::string reason = explainNoSuccessor(moves, node, issue.road, issue.lane, f.fixes);
    f.message = "Lane " + std::to_string(issue.lane + 1) + " of road " +
                std::to_string(issue.road) + " has no successor at " + junctionLabel(node.id) +
                ": " + reason + ".";
  } else if (c == "lane-no-successor" || c == "head-on" || c == "lanes-apart") {
    // One fix is offered per arm, since turning round any of the roads that meet here may resolve
    // the issue.
    for (const JunctionArm& arm : moves.arms())
      f.fixes.push_back(
          makeFix(4, "Make road " + std::to_string(arm.road) + " run the other way", arm.road));
  } else if (c == "road-unreachable") {
    if (node.manualLinks) f.fixes.push_back(automaticLinks(node.id));
    if (moves.bannedInto(issue.road))
      f.fixes.push_back(makeFix(3, "Allow every movement into this road", node.id, issue.road, -2));
  } else if (c == "one-way-dead-end") {
    f.fixes.push_back(
        makeFix(4, "Make road " + std::to_string(issue.road) + " run the other way", issue.road));
  }
  // The general editing fix comes last, after the specific ones. A lane count jump outside a
  // junction gets none.
  if (junction)
    f.fixes.push_back(openJunctionEditor(node.id));
  else if (c != "lane-count-jump")
    f.fixes.push_back(makeFix(18, "Edit the directions (Traffic tool)", node.id));
  // Kind 3 carries the road id, with the lane in f.lane; kind 2 carries the node id and is used
  // when the issue names no lane.
  if (issue.lane >= 0) {
    f.elementKind = 3;
    f.elementId = int32_t(issue.road);
  } else {
    f.elementKind = 2;
    f.elementId = int32_t(node.id);
  }
  f.position = issue.position;
  f.lane = issue.lane;
  f.s = -1.0f;
  return f;
}

}  // namespace

// Works the movements out afresh on each call, so a caller with many lanes of one node repeats
// that work.
std::string explainNoSuccessor(const Network& network, const GeoCache& cache, const Node& node,
                               uint32_t road, int32_t lane, std::vector<FixAction>& fixes) {
  NodeMovements moves(network, cache, node);
  return explainNoSuccessor(moves, node, road, lane, fixes);
}

Finding laneFlowFinding(const Network& network, const GeoCache& cache, const Node& node,
                        const LaneFlowIssue& issue) {
  NodeMovements moves(network, cache, node);
  return laneFlowFinding(moves, network, node, issue);
}

void checkTraffic(const Network& network, const GeoCache& cache, std::vector<Finding>& findings) {
  for (const Node& node : network.nodes) {
    const std::vector<JunctionArm> arms = junctionArms(network, cache, node.id);
    if (arms.empty()) continue;
    if (arms.size() > kMaxJunctionArms) {
      // Its movements are not worked out: one finding stands for them all.
      addFinding(findings, 1, "too-many-arms",
                 junctionLabel(node.id) + " has " + std::to_string(arms.size()) +
                     " road ends, more than the " + std::to_string(kMaxJunctionArms) +
                     " a junction can have: no traffic is led through it. Join "
                     "some of its roads at other nodes.",
                 2, node.id, node.pos);
      continue;
    }
    NodeMovements moves(network, cache, node, arms);
    // Runs for nodes that are not junctions too; the checks after the next line are for junctions
    // alone.
    for (const LaneFlowIssue& issue : laneFlowIssues(network, cache, node, arms))
      findings.push_back(laneFlowFinding(moves, network, node, issue));
    if (!node.isJunction(network)) continue;

    // The conflicts matter only under signals; without them the movements'
    // curves are not needed either.
    const bool signals = node.control == ControlSignals;
    const std::vector<LaneConnection> movements =
        laneConnections(network, cache, node, arms, false, false, signals);
    // The roads and lanes the movements enter, each looked up at once.
    std::unordered_set<uint32_t> entered;
    std::unordered_set<uint64_t> reachedLanes;
    for (const LaneConnection& c : movements) {
      entered.insert(c.toRoad);
      reachedLanes.insert(laneKey(c.toRoad, c.toLane));
    }
    ArmLanePoints points(network, cache, arms);
    for (size_t k = 0; k < arms.size(); ++k) {
      const JunctionArm& arm = arms[k];
      // A road that no movement enters is passed over, so the per-lane finding appears only where
      // some of a road's lanes are reached and others are not.
      if (!entered.count(arm.road)) continue;
      for (int32_t lane : arm.lanesOut) {
        if (reachedLanes.count(laneKey(arm.road, lane))) continue;
        Finding& f = addFinding(findings, 1, "lane-no-predecessor",
                                "Lane " + std::to_string(lane + 1) + " of road " +
                                    std::to_string(arm.road) + " has no predecessor at " +
                                    junctionLabel(node.id) + ": nothing drives into it.",
                                3, arm.road, points.at(k, lane), lane);
        if (node.manualLinks) f.fixes.push_back(automaticLinks(node.id));
        f.fixes.push_back(openJunctionEditor(node.id));
      }
    }
    if (node.manualLinks) {
      using LinkKey = std::tuple<uint32_t, uint32_t, int32_t, int32_t>;
      // Sorted so that each link can be found by binary search. The fields must be in the same
      // order here and in the key built from the link: from road, to road, from lane, to lane.
      std::vector<LinkKey> kept;
      kept.reserve(movements.size());
      for (const LaneConnection& c : movements)
        kept.emplace_back(c.fromRoad, c.toRoad, c.fromLane, c.toLane);
      std::sort(kept.begin(), kept.end());
      int32_t stale = 0;
      // A link is stale when no movement matches all four of its fields. With three links and
      // movements matching two of them, stale is 1.
      for (const LaneLink& l : node.links)
        if (!std::binary_search(kept.begin(), kept.end(),
                                LinkKey(l.fromRoad, l.toRoad, l.fromLane, l.toLane)))
          ++stale;
      if (stale > 0) {
        Finding& f = addFinding(findings, 1, "stale-link",
                                junctionLabel(node.id) + ": " + std::to_string(stale) +
                                    " manual lane connection(s) refer to lanes that no longer "
                                    "arrive or leave here.",
                                2, node.id, node.pos);
        f.fixes.push_back(makeFix(5, "Remove the stale connections", node.id));
        f.fixes.push_back(automaticLinks(node.id));
        f.fixes.push_back(openJunctionEditor(node.id));
      }
    }
    if (signals) signalFindings(network, node, arms, movements, findConflicts(movements), findings);
    if (node.control == ControlPriority) {
      int32_t priority = 0;
      // Counts the approaches whose resolved rule is 1, the value taken here as having priority; a
      // single one is enough to suppress the finding.
      for (const JunctionArm& arm : arms)
        if (resolveApproachRule(network, cache, node.id, arm.road) == 1) ++priority;
      if (priority == 0) {
        Finding& f = addFinding(
            findings, 1, "no-priority",
            junctionLabel(node.id) +
                " is a priority junction but no approach has priority: everyone gives way.",
            2, node.id, node.pos);
        f.fixes.push_back(makeFix(6, "Give the straightest roads priority", node.id));
        f.fixes.push_back(openJunctionEditor(node.id));
      }
    }
  }
}

}  // namespace tarvane
