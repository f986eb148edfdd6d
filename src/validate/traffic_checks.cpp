#include <algorithm>
#include <map>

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

void signalFindings(const Network& network, const Node& node, const std::vector<JunctionArm>& arms,
                    const std::vector<LaneConnection>& movements,
                    const std::vector<LaneConflict>& conflicts, std::vector<Finding>& findings) {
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
    for (size_t k = 0; k < arms.size(); ++k) phaseOf[arms[k].road].push_back(int32_t(k));
  } else {
    for (size_t p = 0; p < node.phases.size(); ++p)
      for (uint32_t r : node.phases[p].roads) phaseOf[r].push_back(int32_t(p));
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
  const uint8_t farTurn = findCountry(network.country).drivesLeft ? TurnRight : TurnLeft;
  int32_t conflicting = 0, permissive = 0;
  std::string example;
  vec3 at{0.0f};
  for (const LaneConflict& c : conflicts) {
    if (c.kind != ConflictCrossing) continue;
    const LaneConnection& a = movements[size_t(c.first)];
    const LaneConnection& b = movements[size_t(c.second)];
    auto pa = phaseOf.find(a.fromRoad);
    if (pa == phaseOf.end()) continue;
    auto pb = phaseOf.find(b.fromRoad);
    bool shared = false;
    if (pb != phaseOf.end())
      for (int32_t p : pa->second)
        if (std::find(pb->second.begin(), pb->second.end(), p) != pb->second.end()) shared = true;
    if (!shared) continue;
    if (a.turn != farTurn && b.turn != farTurn && a.turn != TurnU && b.turn != TurnU) {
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
  if (permissive > 0)
    addFinding(findings, 2, "permissive-left",
               junctionLabel(node.id) + ": " + std::to_string(permissive) +
                   " left turn(s) cross oncoming traffic in the same phase (permissive: they give "
                   "way).",
               2, node.id, node.pos);
}

}  // namespace

std::string explainNoSuccessor(const Network& network, const GeoCache& cache, const Node& node,
                               uint32_t road, int32_t lane, std::vector<FixAction>& fixes) {
  bool turnBlocked = false, banned = false;
  for (const LaneConnection& c : laneConnections(network, cache, node.id, true, false)) {
    if (c.fromRoad != road || c.fromLane != lane) continue;
    if (c.allowed && !c.active) turnBlocked = true;
    if (!c.allowed) banned = true;
  }
  if (node.manualLinks) {
    for (const LaneConnection& c : laneConnections(network, cache, node.id, false, true)) {
      if (c.fromRoad == road && c.fromLane == lane) {
        fixes.push_back(automaticLinks(node.id));
        return "this junction's lane connections are set by hand, and none leaves from it";
      }
    }
  }
  if (turnBlocked) {
    fixes.push_back(makeFix(2, "Let it turn wherever its position allows", road, 0, lane));
    return "its turn permissions forbid every way out";
  }
  if (banned) {
    fixes.push_back(makeFix(3, "Allow every movement from this road", node.id, road, -1));
    return "the junction's movement table bans every way out from this road";
  }
  return "no road here has a lane leaving in a direction it could take";
}

Finding laneFlowFinding(const Network& network, const GeoCache& cache, const Node& node,
                        const LaneFlowIssue& issue) {
  const std::vector<JunctionArm> arms = junctionArms(network, cache, node.id);
  const std::string& m = issue.message;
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
  f.severity = (contains(m, "with no lane change") || c == "road-unreachable") ? 1 : 0;
  f.message = m;
  const bool junction = node.isJunction(network);
  if (c == "lane-no-successor" && issue.lane >= 0 && junction) {
    const std::string reason =
        explainNoSuccessor(network, cache, node, issue.road, issue.lane, f.fixes);
    f.message = "Lane " + std::to_string(issue.lane + 1) + " of road " +
                std::to_string(issue.road) + " has no successor at " + junctionLabel(node.id) +
                ": " + reason + ".";
  } else if (c == "lane-no-successor" || c == "head-on" || c == "lanes-apart") {
    for (const JunctionArm& arm : arms)
      f.fixes.push_back(
          makeFix(4, "Make road " + std::to_string(arm.road) + " run the other way", arm.road));
  } else if (c == "road-unreachable") {
    if (node.manualLinks) f.fixes.push_back(automaticLinks(node.id));
    for (const LaneConnection& lc : laneConnections(network, cache, node.id, true, false)) {
      if (lc.toRoad == issue.road && !lc.allowed) {
        f.fixes.push_back(
            makeFix(3, "Allow every movement into this road", node.id, issue.road, -2));
        break;
      }
    }
  } else if (c == "one-way-dead-end") {
    f.fixes.push_back(
        makeFix(4, "Make road " + std::to_string(issue.road) + " run the other way", issue.road));
  }
  if (junction)
    f.fixes.push_back(openJunctionEditor(node.id));
  else if (c != "lane-count-jump")
    f.fixes.push_back(makeFix(18, "Edit the directions (Traffic tool)", node.id));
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

void checkTraffic(const Network& network, const GeoCache& cache, std::vector<Finding>& findings) {
  for (const Node& node : network.nodes) {
    const std::vector<JunctionArm> arms = junctionArms(network, cache, node.id);
    if (arms.empty()) continue;
    for (const LaneFlowIssue& issue : laneFlowIssues(network, cache, node, arms))
      findings.push_back(laneFlowFinding(network, cache, node, issue));
    if (!node.isJunction(network)) continue;

    const std::vector<LaneConnection> movements =
        laneConnections(network, cache, node.id, false, false);
    for (const JunctionArm& arm : arms) {
      bool into = false;
      for (const LaneConnection& c : movements)
        if (c.toRoad == arm.road) into = true;
      if (!into) continue;
      for (int32_t lane : arm.lanesOut) {
        bool reached = false;
        for (const LaneConnection& c : movements)
          if (c.toRoad == arm.road && c.toLane == lane) reached = true;
        if (reached) continue;
        Finding& f = addFinding(findings, 1, "lane-no-predecessor",
                                "Lane " + std::to_string(lane + 1) + " of road " +
                                    std::to_string(arm.road) + " has no predecessor at " +
                                    junctionLabel(node.id) + ": nothing drives into it.",
                                3, arm.road, armLanePoint(network, cache, arm, lane), lane);
        if (node.manualLinks) f.fixes.push_back(automaticLinks(node.id));
        f.fixes.push_back(openJunctionEditor(node.id));
      }
    }
    if (node.manualLinks) {
      int32_t stale = 0;
      for (const LaneLink& l : node.links) {
        bool found = false;
        for (const LaneConnection& c : movements)
          if (sameLink(l, c)) found = true;
        if (!found) ++stale;
      }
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
    const std::vector<LaneConflict> conflicts = findConflicts(movements);
    if (node.control == ControlSignals)
      signalFindings(network, node, arms, movements, conflicts, findings);
    if (node.control == ControlPriority) {
      int32_t priority = 0;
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
