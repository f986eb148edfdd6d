#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "model/network.h"
#include "model/signal_preview.h"
#include "model/types.h"

namespace tarvane {

// The Junction Editor window: one node at a time. Whether its signal preview
// plays is the Editor's signalPreviewPlaying, which the idle wait reads.
// Per document.
struct JunctionEditorState {
  uint32_t node = 0;  // 0: the window is closed
  uint32_t pickRoad = 0;
  int32_t pickLane = -1;
  int32_t selectedConnection = -1;  // into this frame's connection list
  int32_t hoveredConnection = -1;
  int32_t hoveredConflict = -1;
  float zoom = 1.0f;
  float previewSpeed = 1.0f;
  SignalPreview preview;
  bool previewReady = false;         // reset for the current program
  int32_t previewStages = -1;        // the stage count it was reset for
  std::vector<float> detectorCalls;  // seconds of occupancy left per detector
  int32_t templateChoice = 0;
  int32_t selectedStage = -1;
};

inline constexpr float kJunctionZoomMin = 0.3f;
inline constexpr float kJunctionZoomMax = 6.0f;
inline constexpr float kJunctionPlanReach = 40.0f;  // metres of road drawn per arm

// "left turn", "straight on", "right turn", "U-turn", else "movement".
const char* junctionTurnLabel(uint8_t turn);
// "Priority", "Give way", "Stop" for 1 to 3, else "-".
const char* approachRuleName(int32_t rule);

// ---- Edits of the node (no undo steps: the caller records them) ----

// Automatic connections become the node's links, now manual.
Node* ensureManualLinks(Network& network, const GeoCache& cache, uint32_t node);
// Removes every link naming the same lanes; the count removed.
int32_t removeLinksLike(Node& node, uint32_t fromRoad, uint32_t toRoad, int32_t fromLane,
                        int32_t toLane);
// Removes the link when the node holds it, else appends it; true when appended.
bool toggleLaneLink(Node& node, const LaneLink& link);
// item 0 automatic, 1 to 3 the explicit rule.
void setApproachRule(Node& node, uint32_t road, int32_t item);
// Ticked removes every banned pair equal to it; cleared appends one.
void setMovementAllowed(Node& node, uint32_t fromRoad, uint32_t toRoad, bool allowed);
// One 25 s phase per arm with arriving lanes, in arm order.
std::vector<SignalPhase> phasesPerApproach(const std::vector<JunctionArm>& arms);
// An empty phase as the "Add phase" button makes it.
SignalPhase newSimplePhase();
// Crossing points between two active movements both green in the phase,
// left turns not counted.
int32_t crossingsGreenTogether(const SignalPhase& phase, const std::vector<LaneConnection>& active,
                               const std::vector<LaneConflict>& conflicts);
// The pane's width: wider for an enabled signal program.
float junctionPaneWidth(const Node& node);

// ---- The plan ----

float wheelZoom(float zoom, float notches);

// World plan to canvas pixels: north up, no rotation, no panning.
struct JunctionPlan {
  vec3 origin{0.0f};   // the node's position
  vec2 centre{0.0f};   // the canvas centre, pixels
  float scale = 1.0f;  // pixels per metre
  vec2 toScreen(vec3 p) const {
    return vec2(centre.x + (p.x - origin.x) * scale, centre.y + (p.z - origin.z) * scale);
  }
};
JunctionPlan junctionPlan(vec3 nodePos, const std::vector<JunctionArm>& arms, vec2 canvasPos,
                          vec2 canvasSize, float zoom);
using PlanTransform = std::function<vec2(vec3)>;

struct LaneMarker {
  uint32_t road = 0;
  int32_t lane = -1;
  bool arriving = false;
  vec2 at{0.0f};
};
// Per arm: its arriving lanes, then its leaving lanes.
std::vector<LaneMarker> junctionLaneMarkers(const Network& network, const GeoCache& cache,
                                            const std::vector<JunctionArm>& arms,
                                            const PlanTransform& plan);
// The nearest polyline passing within radius of the point; -1 when none.
int32_t nearestPolyline(const std::vector<std::vector<vec2>>& lines, vec2 point, float radius);
// The last point within radius; -1 when none.
int32_t lastPointWithin(const std::vector<vec2>& points, vec2 point, float radius);

// The stretch of the arm's road drawn in the plan: s0 < s1, empty when the
// road or its geometry is missing.
bool armStretch(const Network& network, const GeoCache& cache, const JunctionArm& arm, float& s0,
                float& s1);

// ---- Signal program lists ----

// Removes group g and its state from every stage.
void deleteSignalGroup(SignalProgram& program, int32_t group);
// Removes detector d; stages forget it and higher indices move down.
void deleteSignalDetector(SignalProgram& program, int32_t detector);
// Swaps with the one before; the first stays.
void moveStageUp(SignalProgram& program, int32_t stage);
// A copy right after it.
void duplicateStage(SignalProgram& program, int32_t stage);
// Sets or clears a turn bit, 0 standing for all four.
void setGroupTurn(SignalGroup& group, uint8_t bit, bool on);
bool groupTurnTicked(const SignalGroup& group, uint8_t bit);
// Red -> Green -> Amber -> Red-amber -> Red; anything else to Red.
int32_t nextSignalState(int32_t state);
// The lane typed as shown (lane + 1); 0 or less stores -1.
int32_t detectorLaneFromInput(int32_t shown);
// Every stage gets one state per group, missing ones Red.
void squareSignalStages(SignalProgram& program);
void appendDefaultStage(SignalProgram& program);
void appendVehicleGroup(SignalProgram& program);
void appendPedestrianGroup(SignalProgram& program, const std::vector<JunctionArm>& arms);
// Road 0, or the first arm with arriving lanes named by `approach`.
void appendDefaultDetector(SignalProgram& program, const std::vector<JunctionArm>& arms,
                           const std::function<std::string(const JunctionArm&)>& approach);
// Toggles the index in a list: ticked appends it, cleared removes every occurrence.
void setListed(std::vector<int32_t>& list, int32_t value, bool on);
void setListed(std::vector<uint32_t>& list, uint32_t value, bool on);
// The stage under x seconds into the raw durations; -1 when none.
int32_t stageAtTime(const SignalProgram& program, double seconds);

// One frame of the running preview: frame time capped at 0.1 s, times the speed.
void stepSignalPreview(JunctionEditorState& state, const SignalProgram& program,
                       float frameSeconds);

// ---- The signal overlay's shapes ----

struct SignalHead {
  int32_t group = -1;  // -1: a lane no group covers
  vec2 at{0.0f};
};
struct CrossingBar {
  int32_t group = 0;
  vec2 a{0.0f}, b{0.0f};
};
struct DetectorBox {
  int32_t detector = 0;
  vec2 corners[4];
};
std::vector<SignalHead> signalHeads(const Network& network, const GeoCache& cache,
                                    const std::vector<JunctionArm>& arms,
                                    const SignalProgram& program,
                                    const std::vector<LaneConnection>& connections,
                                    const PlanTransform& plan);
std::vector<CrossingBar> crossingBars(const Network& network, const std::vector<JunctionArm>& arms,
                                      const SignalProgram& program, const PlanTransform& plan);
std::vector<DetectorBox> detectorBoxes(const Network& network, const GeoCache& cache,
                                       const std::vector<JunctionArm>& arms,
                                       const SignalProgram& program, const PlanTransform& plan);

}  // namespace tarvane
