/*
 * Carries out the junction window's edits and works out the shapes of its plan, keeping no state
 * of its own: all of it lives in the node, the signal program or the editor state passed in.
 * junctionPlan fixes centre and scale, and the marker, head, bar and box builders send world
 * points through the transform they are given to get canvas pixels. A signal program ties its
 * parts together by position: a stage's states run parallel to the groups, and its detector list
 * holds indices. Groups and detectors therefore have to be deleted through the functions here,
 * which mend every stage in the same step.
 */
#include "tools/junction_editor.h"

#include <algorithm>
#include <cmath>

#include "model/enums.h"

namespace tarvane {

namespace {

float planDistance(vec3 a, vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

bool holds(const std::vector<uint32_t>& list, uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Projects p onto the line through a and b and clamps the result to the segment, so past an end
// the distance is to that end. With a (0,0), b (10,0) and p (13,4), t is 1.3, clamped to 1, and
// the distance is 5.
float segmentDistance(vec2 p, vec2 a, vec2 b) {
  const vec2 d = b - a;
  const float len2 = d.x * d.x + d.y * d.y;
  // Too short to have a direction: a point.
  if (len2 < 1e-6f) return glm::distance(p, a);
  const float t = std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2, 0.0f, 1.0f);
  return glm::distance(p, a + d * t);
}

}  // namespace

const char* junctionTurnLabel(uint8_t turn) {
  switch (turn) {
    case TurnLeft:
      return "left turn";
    case TurnStraight:
      return "straight on";
    case TurnRight:
      return "right turn";
    case TurnU:
      return "U-turn";
    default:
      return "movement";
  }
}

const char* approachRuleName(int32_t rule) {
  switch (rule) {
    case 1:
      return "Priority";
    case 2:
      return "Give way";
    case 3:
      return "Stop";
    default:
      return "-";
  }
}

// Null for an unknown node. A node that is already manual comes back untouched, so calling this
// before each link edit never overwrites links set by hand.
Node* ensureManualLinks(Network& network, const GeoCache& cache, uint32_t node) {
  Node* n = network.findNode(node);
  if (!n || n->manualLinks) return n;
  std::vector<LaneLink> links = automaticLaneLinks(network, cache, node);
  // Looked up again, so the writes below do not lean on the pointer taken before the automatic
  // links were computed.
  n = network.findNode(node);
  n->links = std::move(links);
  n->manualLinks = true;
  return n;
}

// Both roads come first, then both lanes. All four are integers, so swapped arguments would still
// compile and simply match nothing or the wrong link.
int32_t removeLinksLike(Node& node, uint32_t fromRoad, uint32_t toRoad, int32_t fromLane,
                        int32_t toLane) {
  return int32_t(std::erase_if(node.links, [&](const LaneLink& l) {
    return l.fromRoad == fromRoad && l.toRoad == toRoad && l.fromLane == fromLane &&
           l.toLane == toLane;
  }));
}

// Removal is tried first and its count decides: a link stored twice disappears in one click, and
// only a link that was absent is appended.
bool toggleLaneLink(Node& node, const LaneLink& link) {
  if (removeLinksLike(node, link.fromRoad, link.toRoad, link.fromLane, link.toLane) > 0)
    return false;
  node.links.push_back(link);
  return true;
}

// Erasing every rule of the road first leaves it with one at most. Going from 2 to 3 ends with the
// single rule 3, and item 0 ends with none.
void setApproachRule(Node& node, uint32_t road, int32_t item) {
  std::erase_if(node.rules, [&](const ApproachRule& r) { return r.road == road; });
  if (item > 0) node.rules.push_back(ApproachRule{road, item});
}

void setMovementAllowed(Node& node, uint32_t fromRoad, uint32_t toRoad, bool allowed) {
  // The pair is ordered: banning 4 to 7 leaves 7 to 4 as it was.
  const std::pair<uint32_t, uint32_t> pair(fromRoad, toRoad);
  if (allowed)
    std::erase(node.banned, pair);
  else
    node.banned.push_back(pair);
}

// An arm without arriving lanes has nothing to release and gets no phase. Each phase takes 25 + 3
// + 2 = 30 s, so three arriving arms give 90 s in all.
std::vector<SignalPhase> phasesPerApproach(const std::vector<JunctionArm>& arms) {
  std::vector<SignalPhase> phases;
  for (const JunctionArm& arm : arms) {
    if (arm.lanesIn.empty()) continue;
    SignalPhase p;
    p.roads = {arm.road};
    p.green = 25.0f;
    p.yellow = 3.0f;
    p.allRed = 2.0f;
    phases.push_back(p);
  }
  return phases;
}

SignalPhase newSimplePhase() {
  SignalPhase p;
  p.green = 20.0f;
  p.yellow = 3.0f;
  p.allRed = 2.0f;
  return p;
}

// The conflicts name their movements by index into `active`, so both lists must come from the same
// computation. An index outside the list counts as not green instead of being read.
int32_t crossingsGreenTogether(const SignalPhase& phase, const std::vector<LaneConnection>& active,
                               const std::vector<LaneConflict>& conflicts) {
  const auto green = [&](int32_t i) {
    if (i < 0 || i >= int32_t(active.size())) return false;
    const LaneConnection& c = active[size_t(i)];
    return c.turn != TurnLeft && holds(phase.roads, c.fromRoad);
  };
  int32_t n = 0;
  for (const LaneConflict& k : conflicts)
    if (k.kind == ConflictCrossing && green(k.first) && green(k.second)) ++n;
  return n;
}

float junctionPaneWidth(const Node& node) {
  return node.control == ControlSignals && node.program.enabled ? 520.0f : 400.0f;
}

// Each notch multiplies, so one notch in and one out cancel: 1.0, 1.15, 1.0. Two notches in from
// 1.0 give 1.3225. Once a limit has cut the value, the way back no longer matches.
float wheelZoom(float zoom, float notches) {
  return std::clamp(zoom * std::pow(1.15f, notches), kJunctionZoomMin, kJunctionZoomMax);
}

JunctionPlan junctionPlan(vec3 nodePos, const std::vector<JunctionArm>& arms, vec2 canvasPos,
                          vec2 canvasSize, float zoom) {
  float reach = 0.0f;
  for (const JunctionArm& arm : arms)
    reach = std::max(reach, planDistance(arm.position, nodePos) + kJunctionPlanReach);
  // Any arm already brings at least 40 m, so this floor counts only for a node without arms, where
  // it keeps the division below from dividing by zero.
  reach = std::max(reach, 20.0f);
  JunctionPlan plan;
  plan.origin = nodePos;
  plan.centre = canvasPos + canvasSize * 0.5f;
  // The shorter canvas side sets the scale, so the reach fits both ways. With the farthest arm 10
  // m out, reach is 50 m, and a 400 x 600 canvas at zoom 1 gets 400 * 0.5 / 50 = 4 pixels per
  // metre.
  plan.scale = std::min(canvasSize.x, canvasSize.y) * 0.5f / reach * zoom;
  return plan;
}

std::vector<LaneMarker> junctionLaneMarkers(const Network& network, const GeoCache& cache,
                                            const std::vector<JunctionArm>& arms,
                                            const PlanTransform& plan) {
  std::vector<LaneMarker> markers;
  for (const JunctionArm& arm : arms) {
    for (int32_t lane : arm.lanesIn)
      markers.push_back({arm.road, lane, true, plan(armLanePoint(network, cache, arm, lane))});
    for (int32_t lane : arm.lanesOut)
      markers.push_back({arm.road, lane, false, plan(armLanePoint(network, cache, arm, lane))});
  }
  return markers;
}

// The best distance starts at the radius and must be beaten strictly: a line exactly at the radius
// is missed, and of two equally near lines the first wins. A single point is measured as a dot,
// and an empty line keeps 1e30, yet it still takes up its index.
int32_t nearestPolyline(const std::vector<std::vector<vec2>>& lines, vec2 point, float radius) {
  int32_t best = -1;
  float bestDistance = radius;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<vec2>& line = lines[i];
    float d = 1e30f;
    if (line.size() == 1) d = glm::distance(point, line[0]);
    for (size_t k = 1; k < line.size(); ++k)
      d = std::min(d, segmentDistance(point, line[k - 1], line[k]));
    if (d < bestDistance) {
      bestDistance = d;
      best = int32_t(i);
    }
  }
  return best;
}

// Goes on after a hit, so a later point wins even when an earlier one is nearer: with radius 6 and
// distances 1 and 5, the result is 1.
int32_t lastPointWithin(const std::vector<vec2>& points, vec2 point, float radius) {
  int32_t found = -1;
  for (size_t i = 0; i < points.size(); ++i)
    if (glm::distance(points[i], point) < radius) found = int32_t(i);
  return found;
}

// s0 and s1 mean something only on true. They stay untouched when road or geometry is missing, but
// are already written when the stretch turns out empty.
bool armStretch(const Network& network, const GeoCache& cache, const JunctionArm& arm, float& s0,
                float& s1) {
  const RoadGeo* geo = cache.findRoad(arm.road);
  if (!network.findRoad(arm.road) || !geo) return false;
  // At the road's end the stretch lies before arm.s, otherwise after it. The far setback stops it
  // short of the other junction: with arm.s 100 and a start setback of 70 it is 70 to 100, not 60
  // to 100.
  if (arm.atEnd) {
    s0 = std::max(arm.s - kJunctionPlanReach, geo->startSetback);
    s1 = arm.s;
  } else {
    s0 = arm.s;
    s1 = std::min(arm.s + kJunctionPlanReach, geo->curve.length - geo->endSetback);
  }
  return s1 > s0;
}

// Dropping only the group would shift the later states onto the wrong groups. States red, green,
// red without group 1 become red, red for the two that stay. A stage with too few states has
// nothing to erase.
void deleteSignalGroup(SignalProgram& program, int32_t group) {
  if (group < 0 || group >= int32_t(program.groups.size())) return;
  program.groups.erase(program.groups.begin() + group);
  for (SignalStage& stage : program.stages)
    if (group < int32_t(stage.states.size())) stage.states.erase(stage.states.begin() + group);
}

void deleteSignalDetector(SignalProgram& program, int32_t detector) {
  if (detector < 0 || detector >= program.detectorCount()) return;
  program.detectors.erase(program.detectors.begin() + detector);
  for (SignalStage& stage : program.stages) {
    // The deleted index has to go before the others move down. Deleting 2 from {1, 2, 3} gives {1,
    // 3}, then {1, 2}; in the other order the 3 would become 2 and be erased as well.
    std::erase(stage.detectors, detector);
    for (int32_t& d : stage.detectors)
      if (d > detector) --d;
  }
}

// Whole stages change places, so durations, states and detector lists travel with them.
void moveStageUp(SignalProgram& program, int32_t stage) {
  if (stage <= 0 || stage >= program.stageCount()) return;
  std::swap(program.stages[size_t(stage)], program.stages[size_t(stage - 1)]);
}

void duplicateStage(SignalProgram& program, int32_t stage) {
  if (stage < 0 || stage >= program.stageCount()) return;
  const SignalStage copy = program.stages[size_t(stage)];
  program.stages.insert(program.stages.begin() + stage + 1, copy);
}

bool groupTurnTicked(const SignalGroup& group, uint8_t bit) {
  return group.turns == 0 || (group.turns & bit) != 0;
}

// 0 is spelled out as all four bits before the edit; otherwise clearing a bit of 0 would change
// nothing. A full set is folded back to 0, so "all turns" has one stored form.
void setGroupTurn(SignalGroup& group, uint8_t bit, bool on) {
  constexpr uint8_t kAll = TurnLeft | TurnStraight | TurnRight | TurnU;
  uint8_t turns = group.turns == 0 ? kAll : group.turns;
  turns = on ? uint8_t(turns | bit) : uint8_t(turns & ~bit);
  group.turns = turns == kAll ? 0 : turns;
}

int32_t nextSignalState(int32_t state) {
  switch (state) {
    case SignalRed:
      return SignalGreen;
    case SignalGreen:
      return SignalAmber;
    case SignalAmber:
      return SignalRedAmber;
    default:
      return SignalRed;
  }
}

// Lanes are shown from 1, so a typed 3 stores 2. With -1 detectorBoxes draws the detector on every
// arriving lane of its road.
int32_t detectorLaneFromInput(int32_t shown) { return shown < 1 ? -1 : shown - 1; }

// Existing states keep their place and surplus ones are cut. With three groups, a stage holding
// only green becomes green, red, red.
void squareSignalStages(SignalProgram& program) {
  for (SignalStage& stage : program.stages) stage.states.resize(program.groups.size(), SignalRed);
}

void appendDefaultStage(SignalProgram& program) {
  program.addStage("Stage " + std::to_string(program.stages.size() + 1), 20.0f, {}, SignalRed);
}

void appendVehicleGroup(SignalProgram& program) {
  program.addGroup("Group " + std::to_string(program.groups.size() + 1), 0, {}, 0);
}

// Takes the road of every arm, including those without arriving lanes, which phasesPerApproach
// skips.
void appendPedestrianGroup(SignalProgram& program, const std::vector<JunctionArm>& arms) {
  std::vector<uint32_t> roads;
  for (const JunctionArm& arm : arms) roads.push_back(arm.road);
  program.addGroup("Crossings", 1, std::move(roads), 0);
}

// The defaults make a loop from 28 to 30 m before the lane point on all arriving lanes of the
// road. If no arm has arriving lanes, the detector is still added, with road 0 and no name from
// `approach`.
void appendDefaultDetector(SignalProgram& program, const std::vector<JunctionArm>& arms,
                           const std::function<std::string(const JunctionArm&)>& approach) {
  SignalDetector d;
  d.road = 0;
  d.lane = -1;
  d.distance = 30.0f;
  d.length = 2.0f;
  for (const JunctionArm& arm : arms) {
    if (arm.lanesIn.empty()) continue;
    d.road = arm.road;
    d.name = approach(arm) + " loop";
    break;
  }
  program.detectors.push_back(std::move(d));
}

void setListed(std::vector<int32_t>& list, int32_t value, bool on) {
  if (on)
    list.push_back(value);
  else
    std::erase(list, value);
}

void setListed(std::vector<uint32_t>& list, uint32_t value, bool on) {
  if (on)
    list.push_back(value);
  else
    std::erase(list, value);
}

// Each stage owns its start but not its end: with durations 20 and 10, second 20 is stage 1 and
// second 30 gives -1. Time does not wrap here, and a stage of zero or negative length never
// matches and takes no time.
int32_t stageAtTime(const SignalProgram& program, double seconds) {
  double start = 0.0;
  for (int32_t k = 0; k < program.stageCount(); ++k) {
    const double duration = program.stages[size_t(k)].duration;
    if (seconds >= start && seconds < start + duration) return k;
    start += std::max(duration, 0.0);
  }
  return -1;
}

void stepSignalPreview(JunctionEditorState& state, const SignalProgram& program,
                       float frameSeconds) {
  // The cap comes before the speed, so after a 2 s stall at speed 4 the preview moves on 0.4 s,
  // not 8 s.
  const double dt = double(std::min(frameSeconds, 0.1f)) * double(state.previewSpeed);
  state.detectorCalls.resize(program.detectors.size(), 0.0f);
  std::vector<bool> occupied(state.detectorCalls.size());
  // Occupancy is read before the countdown, so a call with less time left than this step still
  // reaches the program once.
  for (size_t j = 0; j < occupied.size(); ++j) occupied[j] = state.detectorCalls[j] > 0.0f;
  for (float& left : state.detectorCalls) left = std::max(0.0f, left - float(dt));
  state.preview.advance(program, dt, occupied);
}

// A lane gets one head per group that covers at least one of its connections; the break keeps a
// group from being listed twice when it covers several.
std::vector<SignalHead> signalHeads(const Network& network, const GeoCache& cache,
                                    const std::vector<JunctionArm>& arms,
                                    const SignalProgram& program,
                                    const std::vector<LaneConnection>& connections,
                                    const PlanTransform& plan) {
  std::vector<SignalHead> heads;
  for (const JunctionArm& arm : arms) {
    for (int32_t lane : arm.lanesIn) {
      std::vector<int32_t> groups;
      for (int32_t g = 0; g < int32_t(program.groups.size()); ++g)
        for (const LaneConnection& c : connections)
          if (c.fromRoad == arm.road && c.fromLane == lane &&
              program.groups[size_t(g)].covers(c.fromRoad, c.turn)) {
            groups.push_back(g);
            break;
          }
      const vec2 at = plan(armLanePoint(network, cache, arm, lane) - arm.heading * 3.0f);
      if (groups.empty()) {
        heads.push_back({-1, at});
        continue;
      }
      const float n = float(groups.size());
      // Heads stand 9 pixels apart in a row centred on the lane's point: two sit at -4.5 and 4.5,
      // three at -9, 0 and 9. The row is horizontal on the canvas whatever way the arm points.
      for (size_t i = 0; i < groups.size(); ++i)
        heads.push_back({groups[i], vec2(at.x + 9.0f * float(i) - 4.5f * (n - 1.0f), at.y)});
    }
  }
  return heads;
}

std::vector<CrossingBar> crossingBars(const Network& network, const std::vector<JunctionArm>& arms,
                                      const SignalProgram& program, const PlanTransform& plan) {
  std::vector<CrossingBar> bars;
  for (int32_t g = 0; g < int32_t(program.groups.size()); ++g) {
    const SignalGroup& group = program.groups[size_t(g)];
    if (group.kind != 1 && group.kind != 2) continue;
    for (const JunctionArm& arm : arms) {
      const Road* road = network.findRoad(arm.road);
      if (!road || !group.crossesRoad(arm.road)) continue;
      // The two kinds sit 6 m and 8 m back along the arm, so their bars stay apart when both cross
      // the same road.
      const vec3 mid = arm.position - arm.heading * (group.kind == 1 ? 6.0f : 8.0f);
      const vec3 half = arm.side * (road->profile.totalWidth() * 0.5f);
      bars.push_back({g, plan(mid - half), plan(mid + half)});
    }
  }
  return bars;
}

// A detector without a fixed lane yields one box per arriving lane, all carrying the same detector
// index, so boxes and detectors do not match one to one.
std::vector<DetectorBox> detectorBoxes(const Network& network, const GeoCache& cache,
                                       const std::vector<JunctionArm>& arms,
                                       const SignalProgram& program, const PlanTransform& plan) {
  std::vector<DetectorBox> boxes;
  for (int32_t j = 0; j < program.detectorCount(); ++j) {
    const SignalDetector& d = program.detectors[size_t(j)];
    for (const JunctionArm& arm : arms) {
      if (arm.road != d.road) continue;
      for (int32_t lane : arm.lanesIn) {
        if (d.lane >= 0 && lane != d.lane) continue;
        const vec3 a = armLanePoint(network, cache, arm, lane);
        // Distance counts to the far edge: 30 m with length 2 spans 28 to 30 m. A loop longer than
        // its distance begins at the lane point instead of reaching past it.
        const vec3 nearEnd = a - arm.heading * std::max(d.distance - d.length, 0.0f);
        const vec3 farEnd = a - arm.heading * d.distance;
        const vec3 side = arm.side * 1.2f;
        DetectorBox box;
        box.detector = j;
        // The corners go round the outline, near edge then far edge reversed, so joining them in
        // order does not cross over.
        box.corners[0] = plan(nearEnd - side);
        box.corners[1] = plan(nearEnd + side);
        box.corners[2] = plan(farEnd + side);
        box.corners[3] = plan(farEnd - side);
        boxes.push_back(box);
      }
    }
  }
  return boxes;
}

}  // namespace tarvane
