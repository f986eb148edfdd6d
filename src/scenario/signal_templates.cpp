/*
 * Builds complete signal programs for a junction from one of five rules. buildSignalTemplate
 * collects the node's arms, pairs them into axes and adds signal groups first, then the green
 * sequences that refer to those groups by index. The three axis-based templates share axisByAxis,
 * which adds detectors for the actuated side road or a closing walk stage where the kind asks for
 * it.
 */
#include <algorithm>
#include <cmath>

#include "scenario/signal_program.h"

// Signal programs built from a rule over the junction's arms and axes.

namespace tarvane {

namespace {

struct TemplateInfo {
  const char* name;
  const char* text;
};

constexpr TemplateInfo kTemplates[kSignalTemplateCount] = {
    {"Two phases (axis by axis)",
     "Opposite approaches go together (left turns give way to oncoming traffic), then the "
     "crossing axis."},
    {"Two phases + pedestrian phase",
     "The two axes, then an exclusive walk stage where every crossing is green and all traffic "
     "stops."},
    {"Protected left turns",
     "Each axis gets a protected left-turn stage, then straight and right."},
    {"One approach at a time", "Every approach on its own (no conflicts at all; long waits)."},
    {"Actuated side road",
     "The main axis rests in green; the side road gets green only when a stop-line detector calls "
     "it (min 6 s, max 30 s, extended 3 s per vehicle)."},
};

// The values index kTemplates and are the templateIndex that buildSignalTemplate switches on, so
// the order here and in the table must stay the same.
enum : int32_t { AxisByAxis, WithWalk, ProtectedLeft, OneAtATime, ActuatedSide };

constexpr float kAmber = 3.0f;
constexpr float kAllRed = 2.0f;
constexpr float kLeftAllRed = 1.0f;
constexpr float kWalkGreen = 8.0f;
constexpr float kLeastCrossing = 8.0f;  // m, the walk amber's narrowest street
constexpr double kWalkSpeed = 1.2;      // m/s
constexpr float kMainGreenAtLeast = 30.0f;
// The two masks share no bit (9 is 8 + 1, 6 is 4 + 2), so a turn belongs to either the left group
// or the straight and right group.
constexpr uint8_t kLeftTurns = 9;      // left turn and U-turn
constexpr uint8_t kStraightRight = 6;  // straight on and right turn

// The side axis's green: called by stop-line detectors, 6 s to 30 s,
// extended 3 s a vehicle.
void actuate(const Network& network, const std::vector<JunctionArm>& arms, const SignalAxis& axis,
             SignalProgram& program, size_t stageIndex) {
  // The reference stays valid because nothing here adds a stage; the loop below grows only the two
  // detector lists.
  SignalStage& stage = program.stages[stageIndex];
  stage.actuated = true;
  stage.minGreen = 6.0f;
  stage.maxGreen = 30.0f;
  stage.gap = 3.0f;
  stage.duration = 15.0f;
  for (int32_t a : axis) {
    const JunctionArm& arm = arms[size_t(a)];
    const std::string side = approachName(network, arm);
    for (int32_t lane : arm.lanesIn) {
      SignalDetector d;
      d.name = side + " lane " + std::to_string(lane + 1);
      d.road = arm.road;
      d.lane = lane;
      d.distance = 6.0f;
      d.length = 6.0f;
      // The count is taken before the detector is appended, so it is the index the detector lands
      // on.
      stage.detectors.push_back(program.detectorCount());
      program.detectors.push_back(std::move(d));
    }
  }
}

void axisByAxis(const Network& network, const std::vector<JunctionArm>& arms,
                const std::vector<SignalAxis>& axes, int32_t kind, float green,
                SignalProgram& program) {
  std::vector<std::string> names;
  for (const SignalAxis& axis : axes) {
    names.push_back(axisName(network, arms, axis));
    // Groups go in axis by axis before any stage, so group i belongs to axis i; the {int32_t(i)}
    // below depends on an empty program and this order.
    program.addGroup(names.back(), 0, axisRoads(arms, axis, true), 0);
  }
  for (size_t i = 0; i < axes.size(); ++i) {
    const bool main = kind == ActuatedSide && i == 0;
    // The stage count before the sequence is added is the index of its first stage, the one
    // actuate then turns into a called green.
    const size_t first = program.stages.size();
    // The main axis gets at least 30 s: a green of 20 becomes 30, while 45 stays 45.
    program.addGreenSequence(names[i], main ? std::max(kMainGreenAtLeast, green) : green,
                             {int32_t(i)}, kAmber, kAllRed);
    if (kind == ActuatedSide && i > 0) actuate(network, arms, axes[i], program, first);
  }
  if (kind != WithWalk) return;
  // Crossing groups also take roads on which nothing arrives, since people walk across those as
  // well.
  std::vector<int32_t> crossings;
  for (size_t i = 0; i < axes.size(); ++i)
    crossings.push_back(
        program.addGroup("Crossings " + names[i], 1, axisRoads(arms, axes[i], false), 0));
  // Starting at 8 m gives a walk amber of at least 7 s (8 / 1.2 = 6.67, rounded up); a widest road
  // of 14 m gives 12 s.
  float widest = kLeastCrossing;
  for (const JunctionArm& arm : arms)
    if (const Road* road = network.findRoad(arm.road))
      widest = std::max(widest, road->profile.totalWidth());
  // The same division the walk-clearance check makes, so a template passes it.
  const float walkAmber = float(std::ceil(double(widest) / kWalkSpeed));
  program.addGreenSequence("Walk", kWalkGreen, crossings, walkAmber, kAllRed);
}

}  // namespace

const char* signalTemplateName(int32_t index) {
  return index >= 0 && index < kSignalTemplateCount ? kTemplates[index].name : "?";
}

const char* signalTemplateText(int32_t index) {
  return index >= 0 && index < kSignalTemplateCount ? kTemplates[index].text : "";
}

SignalProgram buildSignalTemplate(const Network& network, const GeoCache& cache, uint32_t nodeId,
                                  int32_t templateIndex, float green) {
  SignalProgram program;
  program.enabled = true;
  const Node* node = network.findNode(nodeId);
  program.offset = node ? node->program.offset : 0.0f;
  const std::vector<JunctionArm> arms = junctionArms(network, cache, nodeId);
  const std::vector<SignalAxis> axes = junctionAxes(arms);
  switch (templateIndex) {
    case AxisByAxis:
    case WithWalk:
    case ActuatedSide:
      axisByAxis(network, arms, axes, templateIndex, green, program);
      break;
    case ProtectedLeft: {
      // The left turn gets 45 % of the green but at least 8 s: 30 gives 13.5, while 15 would give
      // 6.75 and is raised to 8.
      const float leftGreen = float(std::max(0.45 * double(green), 8.0));
      for (const SignalAxis& axis : axes) {
        const std::string name = axisName(network, arms, axis);
        const std::vector<uint32_t> roads = axisRoads(arms, axis, true);
        // With two groups per axis the axis number is no longer the group index, so the indices
        // returned by addGroup are used.
        const int32_t left = program.addGroup(name + " left", 0, roads, kLeftTurns);
        const int32_t ahead = program.addGroup(name + " straight/right", 0, roads, kStraightRight);
        program.addGreenSequence(program.groups[size_t(left)].name, leftGreen, {left}, kAmber,
                                 kLeftAllRed);
        program.addGreenSequence(program.groups[size_t(ahead)].name, green, {ahead}, kAmber,
                                 kAllRed);
      }
      break;
    }
    case OneAtATime:
      for (const JunctionArm& arm : arms) {
        if (arm.lanesIn.empty()) continue;
        const std::string name = approachName(network, arm);
        const int32_t g = program.addGroup(name, 0, {arm.road}, 0);
        program.addGreenSequence(name, green, {g}, kAmber, kAllRed);
      }
      break;
    // An unknown index leaves an enabled program without groups or stages, for which
    // junctionSignalPlan falls back to the node's phases.
    default:
      break;
  }
  return program;
}

}  // namespace tarvane
