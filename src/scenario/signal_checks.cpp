/*
 * Checks a node's signal program against the junction's arms, lane connections and conflicts, and
 * returns the problems as messages marked as errors or warnings. The shorter checkSignalProgram
 * gathers that geometry and hands it to the longer one, which runs the checks in turn, each
 * appending to one list. Group and stage numbers in a problem are indexes into the program's own
 * vectors. What counts as released is decided in one place, releasedIn, which the conflict and
 * walking checks share.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "model/country.h"
#include "model/enums.h"
#include "model/signal_preview.h"
#include "scenario/signal_program.h"

// The review of a node's signal program against the junction as it is now.

namespace tarvane {

namespace {

// Formatted messages live in a buffer of this many bytes and are cut there.
constexpr size_t kMessageBytes = 320;
constexpr double kWalkingSpeed = 1.2;  // m/s
constexpr double kLongCycle = 180.0;   // seconds

// The buffer's text; when the format overran it, without the part of a
// character the cut left at the end, so that the message stays valid UTF-8.
std::string cutMessage(const char* buf, int written) {
  std::string text(buf);
  // snprintf returns the length the whole text would have had, so a value below the buffer size
  // means nothing was cut.
  if (written < 0 || size_t(written) < kMessageBytes) return text;
  // Steps back over continuation bytes, those of the form 10xxxxxx, until lead stands just after
  // the last character's first byte.
  size_t lead = text.size();
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return text;
  const unsigned char c = static_cast<unsigned char>(text[lead - 1]);
  // The first byte tells how long the character should be. If a three-byte character was cut after
  // two bytes, 2 < 3 holds and both go; a complete character stays.
  const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (text.size() - (lead - 1) < need) text.resize(lead - 1);
  return text;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// An index left at -1 means the problem is not tied to a stage, a group or a second group.
void report(std::vector<SignalProblem>& out, bool error, std::string message, int32_t stage = -1,
            int32_t group = -1, int32_t other = -1) {
  SignalProblem p;
  p.error = error;
  p.stage = stage;
  p.group = group;
  p.other = other;
  p.message = std::move(message);
  out.push_back(std::move(p));
}

bool meetsJunction(const std::vector<JunctionArm>& arms, uint32_t road) {
  for (const JunctionArm& arm : arms)
    if (arm.road == road) return true;
  return false;
}

bool coveredByAny(const SignalProgram& program, const LaneConnection& c) {
  for (const SignalGroup& g : program.groups)
    if (g.covers(c.fromRoad, c.turn)) return true;
  return false;
}

// Turns across the oncoming traffic (left where traffic keeps right, right
// where it keeps left) and U-turns are permissive: they give way where they
// cross.
bool permissiveTurn(uint8_t turn, bool drivesLeft) {
  return turn == (drivesLeft ? TurnRight : TurnLeft) || turn == TurnU;
}

// Missing roads are errors, while a group that is never green or moves nothing is a warning. A
// group without roads gets only the first message about its approaches, not the one about
// movements as well.
void checkGroups(const SignalProgram& program, const std::vector<JunctionArm>& arms,
                 const std::vector<LaneConnection>& connections, std::vector<SignalProblem>& out) {
  for (size_t gi = 0; gi < program.groups.size(); ++gi) {
    const SignalGroup& g = program.groups[gi];
    const int32_t index = int32_t(gi);
    if (g.roads.empty()) report(out, true, quoted(g.name) + " controls no approach.", -1, index);
    for (uint32_t r : g.roads)
      if (!meetsJunction(arms, r))
        report(out, true,
               quoted(g.name) + " refers to road " + std::to_string(r) +
                   ", which no longer meets this junction.",
               -1, index);
    // Only full green counts here, so a group that shows nothing but flashing amber is reported
    // too.
    bool green = false;
    for (const SignalStage& s : program.stages)
      if (stageState(s, index) == SignalGreen) green = true;
    if (!green) report(out, false, quoted(g.name) + " is never green.", -1, index);
    // Only groups of kind 0 are expected to move traffic; the walking groups, kinds 1 and 2, are
    // left out.
    if (g.kind == 0 && !g.roads.empty()) {
      bool any = false;
      for (const LaneConnection& c : connections)
        if (g.covers(c.fromRoad, c.turn)) any = true;
      if (!any)
        report(
            out, false,
            quoted(g.name) + " controls no movement (its turns are not made from its approaches).",
            -1, index);
    }
  }
}

// Gives one message for each approach, with the number of its movements that no group covers,
// rather than one for each movement. Arms without arriving lanes have nothing to release.
void checkUncovered(const Network& network, const SignalProgram& program,
                    const std::vector<JunctionArm>& arms,
                    const std::vector<LaneConnection>& connections,
                    std::vector<SignalProblem>& out) {
  for (const JunctionArm& arm : arms) {
    if (arm.lanesIn.empty()) continue;
    int32_t n = 0;
    for (const LaneConnection& c : connections)
      if (c.fromRoad == arm.road && !coveredByAny(program, c)) ++n;
    if (n == 0) continue;
    const std::string side = approachName(network, arm);
    char buf[kMessageBytes];
    const int w = std::snprintf(buf, sizeof buf,
                                "%d movement(s) from the %s approach (road %u) belong to no "
                                "signal group: they never get green.",
                                n, side.c_str(), arm.road);
    report(out, true, cutMessage(buf, w));
  }
}

// The groups released in the stage that cover the connection.
std::vector<int32_t> releasedCovering(const SignalProgram& program, const SignalStage& stage,
                                      const LaneConnection& c) {
  // Indexes come out in ascending order; a connection may be covered by several released groups.
  std::vector<int32_t> groups;
  for (size_t g = 0; g < program.groups.size(); ++g)
    if (releasedIn(stage, int32_t(g)) && program.groups[g].covers(c.fromRoad, c.turn))
      groups.push_back(int32_t(g));
  return groups;
}

// Crossings released together with the traffic that drives over them.
void checkWalkAgainstTraffic(const SignalProgram& program,
                             const std::vector<LaneConnection>& connections, int32_t s,
                             std::vector<SignalProblem>& out) {
  const SignalStage& stage = program.stages[size_t(s)];
  for (size_t pi = 0; pi < program.groups.size(); ++pi) {
    const SignalGroup& p = program.groups[pi];
    if ((p.kind != 1 && p.kind != 2) || !releasedIn(stage, int32_t(pi))) continue;
    for (uint32_t e : p.roads) {
      // Counted afresh for each road the group walks across, so each crossing gets its own
      // message.
      int32_t straight = 0, turning = 0;
      for (size_t vi = 0; vi < program.groups.size(); ++vi) {
        const SignalGroup& v = program.groups[vi];
        if (v.kind != 0 || !releasedIn(stage, int32_t(vi))) continue;
        for (const LaneConnection& c : connections) {
          if (!v.covers(c.fromRoad, c.turn)) continue;
          if (c.turn == TurnStraight && c.fromRoad == e)
            ++straight;
          else if (c.fromRoad == e || c.toRoad == e)
            ++turning;
        }
      }
      char buf[kMessageBytes];
      int w;
      // Straight traffic takes precedence: when both counts are above zero only the error is
      // reported. Turning traffic alone gives a warning, since it has to give way.
      if (straight > 0)
        w = std::snprintf(buf, sizeof buf,
                          "\"%s\": %s walk across road %u while its traffic goes straight "
                          "through the crossing.",
                          stage.name.c_str(), p.name.c_str(), e);
      else if (turning > 0)
        w = std::snprintf(buf, sizeof buf,
                          "\"%s\": %s walk across road %u while %d turning movement(s) cross "
                          "them (permissive: turning traffic must give way).",
                          stage.name.c_str(), p.name.c_str(), e, turning);
      else
        continue;
      report(out, straight > 0, cutMessage(buf, w), s, int32_t(pi));
    }
  }
}

// Works stage by stage: each conflict point between two movements is charged to the groups that
// release them, and the totals become one message for each pair of groups. Crossings are errors,
// merges are warnings.
void checkStageConflicts(const SignalProgram& program, bool drivesLeft,
                         const std::vector<LaneConnection>& connections,
                         const std::vector<LaneConflict>& conflicts,
                         std::vector<SignalProblem>& out) {
  for (size_t si = 0; si < program.stages.size(); ++si) {
    const SignalStage& stage = program.stages[si];
    const int32_t s = int32_t(si);
    // The key is the lower group index, then the higher, so a pair is reported once whichever way
    // round its conflicts come. The map's ordering also gives the messages a repeatable order.
    std::map<std::pair<int32_t, int32_t>, int32_t> crossing, merging;
    for (const LaneConflict& k : conflicts) {
      if (k.kind == ConflictDiverge) continue;
      // Conflicts refer to connections by index; an index outside the list is skipped, not read.
      if (k.first < 0 || k.second < 0 || size_t(k.first) >= connections.size() ||
          size_t(k.second) >= connections.size())
        continue;
      const LaneConnection& a = connections[size_t(k.first)];
      const LaneConnection& b = connections[size_t(k.second)];
      // One permissive movement is enough to drop a crossing, because it gives way. Merges are
      // counted even for permissive turns.
      if (k.kind == ConflictCrossing &&
          (permissiveTurn(a.turn, drivesLeft) || permissiveTurn(b.turn, drivesLeft)))
        continue;
      auto& table = k.kind == ConflictCrossing ? crossing : merging;
      const std::vector<int32_t> withA = releasedCovering(program, stage, a);
      if (withA.empty()) continue;
      const std::vector<int32_t> withB = releasedCovering(program, stage, b);
      // If the first movement is released by group 2 and the second by groups 0 and 2, the pairs
      // (0, 2) and (2, 2) each gain one. Equal indexes mean that a group conflicts with itself.
      for (int32_t i : withA)
        for (int32_t j : withB) ++table[{std::min(i, j), std::max(i, j)}];
    }
    const char* stageName = stage.name.c_str();
    for (const auto& [pair, count] : crossing) {
      const auto [first, second] = pair;
      char buf[kMessageBytes];
      int w;
      if (first == second)
        w = std::snprintf(buf, sizeof buf,
                          "\"%s\": %s releases crossing movements of its own (%d crossing "
                          "point(s)).",
                          stageName, program.groups[size_t(first)].name.c_str(), count);
      else
        w = std::snprintf(buf, sizeof buf,
                          "\"%s\": %s and %s are released together but their movements cross "
                          "(%d point(s)).",
                          stageName, program.groups[size_t(first)].name.c_str(),
                          program.groups[size_t(second)].name.c_str(), count);
      report(out, true, cutMessage(buf, w), s, first, second);
    }
    for (const auto& [pair, count] : merging) {
      const auto [first, second] = pair;
      // Movements of one group that merge are not reported, unlike those that cross.
      if (first == second) continue;
      char buf[kMessageBytes];
      const int w =
          std::snprintf(buf, sizeof buf,
                        "\"%s\": %s and %s merge into the same lane while both released (%d "
                        "point(s)).",
                        stageName, program.groups[size_t(first)].name.c_str(),
                        program.groups[size_t(second)].name.c_str(), count);
      report(out, false, cutMessage(buf, w), s, first, second);
    }
    checkWalkAgainstTraffic(program, connections, s, out);
  }
}

// Compares each stage with its successor, for groups of kind 0 only; walking groups may change
// from green to red directly.
void checkGreenToRed(const SignalProgram& program, std::vector<SignalProblem>& out) {
  const size_t n = program.stages.size();
  // A single stage would be compared with itself and can show no change.
  if (n < 2) return;
  for (size_t i = 0; i < n; ++i) {
    const SignalStage& here = program.stages[i];
    // The last stage is followed by the first, as the program runs in a cycle.
    const SignalStage& next = program.stages[(i + 1) % n];
    for (size_t g = 0; g < program.groups.size(); ++g) {
      if (program.groups[g].kind != 0) continue;
      if (stageState(here, int32_t(g)) != SignalGreen || stageState(next, int32_t(g)) != SignalRed)
        continue;
      char buf[kMessageBytes];
      const int w = std::snprintf(
          buf, sizeof buf, "%s goes from green straight to red (\"%s\" to \"%s\") with no amber.",
          program.groups[g].name.c_str(), here.name.c_str(), next.name.c_str());
      report(out, true, cutMessage(buf, w), int32_t(i), int32_t(g));
    }
  }
}

// Negative and NaN durations count as 0, so a bad stage can neither shorten a sum nor turn it into
// NaN.
double stageSeconds(const SignalStage& stage) {
  return stage.duration > 0.0f ? double(stage.duration) : 0.0;
}

// Compares the time a group of kind 1 has, from the start of its green until it is no longer
// released, with the time needed to walk across the widest of its roads. Roads that are not found
// add no width; checkGroups has its own message for roads that do not meet the junction.
void checkWalkClearance(const Network& network, const SignalProgram& program,
                        std::vector<SignalProblem>& out) {
  const size_t n = program.stages.size();
  for (size_t gi = 0; gi < program.groups.size(); ++gi) {
    const SignalGroup& g = program.groups[gi];
    const int32_t index = int32_t(gi);
    if (g.kind != 1) continue;
    double width = 0.0;
    for (uint32_t r : g.roads)
      if (const Road* road = network.findRoad(r))
        width = std::max(width, double(road->profile.totalWidth()));
    for (size_t j = 0; j < n; ++j) {
      if (stageState(program.stages[j], index) != SignalGreen) continue;
      // Only the first of several green stages in a row starts a count, so one long green is not
      // reported again from its middle.
      if (j > 0 && stageState(program.stages[j - 1], index) == SignalGreen) continue;
      double sum = 0.0;
      // Amber and flashing amber count as clearance, and the sum runs on past the last stage to
      // the first. The limit of n stages ends it for a group that is released throughout. For a
      // road 12 m wide, 10 s are needed: 6 s of green and 3 s of flashing amber make 9 and are
      // reported.
      for (size_t k = 0; k < n && releasedIn(program.stages[(j + k) % n], index); ++k)
        sum += stageSeconds(program.stages[(j + k) % n]);
      const double needed = width / kWalkingSpeed;
      if (!(sum < needed)) continue;
      char buf[kMessageBytes];
      const int w = std::snprintf(
          buf, sizeof buf,
          "%s: %.0f s of walk and clearance, but crossing %.1f m at 1.2 m/s takes %.0f s.",
          g.name.c_str(), sum, width, std::ceil(needed));
      report(out, false, cutMessage(buf, w), int32_t(j), index);
    }
  }
}

// A stage that is not actuated is judged by its duration, an actuated one by its detectors and
// green limits. Detector indexes are checked for both.
void checkStageTimings(const SignalProgram& program, std::vector<SignalProblem>& out) {
  for (size_t si = 0; si < program.stages.size(); ++si) {
    const SignalStage& s = program.stages[si];
    const int32_t index = int32_t(si);
    // NaN lasts no time either: the cycle counts it as 0.
    if (!s.actuated && !(s.duration > 0.0f))
      report(out, false, quoted(s.name) + " lasts no time.", index);
    if (s.actuated && s.detectors.empty())
      report(out, true, quoted(s.name) + " is actuated but no detector calls it: it never runs.",
             index);
    // Equal limits are accepted.
    if (s.actuated && s.minGreen > s.maxGreen)
      report(out, true, quoted(s.name) + ": maximum green below the minimum.", index);
    for (int32_t d : s.detectors)
      if (d < 0 || d >= program.detectorCount())
        report(out, true, quoted(s.name) + " refers to a detector that does not exist.", index);
  }
}

}  // namespace

// Red-amber does not count as released, while amber does, so the conflict checks also see the
// groups whose green is just ending.
bool releasedIn(const SignalStage& stage, int32_t group) {
  const int32_t s = stageState(stage, group);
  return s == SignalGreen || s == SignalAmber || s == SignalFlashingAmber;
}

// An unknown node and a disabled program both give an empty list, the same result as a program
// without problems.
std::vector<SignalProblem> checkSignalProgram(const Network& network, const GeoCache& cache,
                                              uint32_t nodeId) {
  const Node* node = network.findNode(nodeId);
  if (!node || !node->program.enabled) return {};
  const SignalProgram& program = node->program;
  // An empty program yields its one error without the arms and connections being worked out.
  if (program.groups.empty() || program.stages.empty())
    return checkSignalProgram(network, *node, {}, {}, {});
  const std::vector<JunctionArm> arms = junctionArms(network, cache, nodeId);
  const std::vector<LaneConnection> connections =
      laneConnections(network, cache, nodeId, false, false);
  return checkSignalProgram(network, *node, arms, connections, findConflicts(connections));
}

// Arms, connections and conflicts must all belong to this node, and the conflicts must come from
// this very list of connections, since they index into it. The order of the calls below is the
// order of the messages.
std::vector<SignalProblem> checkSignalProgram(const Network& network, const Node& node,
                                              const std::vector<JunctionArm>& arms,
                                              const std::vector<LaneConnection>& connections,
                                              const std::vector<LaneConflict>& conflicts) {
  std::vector<SignalProblem> out;
  const SignalProgram& program = node.program;
  if (!program.enabled) return out;
  // Stops here so that the list holds this one error instead of a message for every approach left
  // without a group.
  if (program.groups.empty() || program.stages.empty()) {
    report(out, true, "The program has no signal groups or no stages.");
    return out;
  }
  checkGroups(program, arms, connections, out);
  checkUncovered(network, program, arms, connections, out);
  checkStageConflicts(program, findCountry(network.country).drivesLeft, connections, conflicts,
                      out);
  checkGreenToRed(program, out);
  checkWalkClearance(network, program, out);
  checkStageTimings(program, out);
  // These problems carry no stage or group index, as a detector belongs to the program as a whole.
  for (const SignalDetector& d : program.detectors)
    if (!meetsJunction(arms, d.road))
      report(out, true,
             "Detector " + quoted(d.name) + " is on road " + std::to_string(d.road) +
                 ", which no longer meets this junction.");
  double cycle = 0.0;
  for (const SignalStage& s : program.stages) cycle += stageSeconds(s);
  // A cycle of exactly 180 s passes; a longer one gives a warning.
  if (cycle > kLongCycle) {
    char buf[kMessageBytes];
    const int w = std::snprintf(
        buf, sizeof buf,
        "The cycle is %.0f s; above about 120 s waits get long and queues spill back.", cycle);
    report(out, false, cutMessage(buf, w));
  }
  return out;
}

}  // namespace tarvane
