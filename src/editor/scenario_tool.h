#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/scenario.h"
#include "model/types.h"
#include "sim/scenario_sim.h"
#include "tools/item_ref.h"

namespace tarvane {

class Network;
struct GeoCache;

// What a handle of the Scenarios tool stands for.
enum ScenarioHandleKind : int32_t {
  kHandleActor = 0,
  kHandleRing = 1,         // a Closer than condition's distance
  kHandlePoint = 2,        // a Reaches a point condition's point
  kHandleSyncPoint = 3,    // an Arrive in sync event's meeting point
  kHandleMasterPoint = 4,  // the other actor's point of that event
  kHandleCriterion = 5,    // a Stops before or Reaches criterion's point
  kHandlePathPoint = 6,    // a Follow a path event's point
};

// One thing on the map the user can grab. index is the event (the
// criterion for kind 5), sub the condition or path point.
struct ScenarioHandle {
  int32_t kind = kHandleActor;
  int32_t actor = -1;
  int32_t index = -1;
  int32_t sub = -1;
  vec3 position{0.0f};
};

// The Scenarios tool's state; nothing of it is saved. Per document but the
// playback speed (reset()).
struct ScenarioToolState {
  std::vector<ScenarioHandle> handles;  // rebuilt every frame
  int32_t hoveredHandle = -1;
  bool dragging = false;
  ScenarioHandle dragHandle;
  float timelineSpeed = 1.0f;  // playback speed the timeline sets
  // The timeline's block being retimed: its event, -1 none.
  int32_t retimeEvent = -1;

  void reset() {
    const float speed = timelineSpeed;
    *this = ScenarioToolState{};
    timelineSpeed = speed;
  }
};

// The frame's input of the tool, filled from the interface or by a test.
struct ScenarioToolInput {
  Ray ray;           // the mouse ray
  vec2 mouse{0.0f};  // viewport pixels
  bool overInterface = false;
  bool leftClicked = false;
  bool leftDown = false;
  bool rightClicked = false;  // a right click in the viewport without a drag
  bool escape = false;
  bool enter = false;
  bool typing = false;  // a text field has the keyboard
  bool shift = false;
  float wheel = 0.0f;  // notches
};

// ---- Handles ----

// The subject of a condition: its own actor when it names none.
int32_t conditionSubject(const ScenarioEvent& event, const ScenarioCondition& condition);
// The actor's pose in frame 0 of the run, or null when it has none.
const ActorPose* startPose(const ScenarioRun& run, int32_t actor);
// Every handle in the order the overlay draws them: actors, then each
// event's rings and points, sync points and path points, then the criteria.
// Points that are not on the map are left out.
std::vector<ScenarioHandle> scenarioHandles(const Network& network, const GeoCache& cache,
                                            const Scenario& scenario, const ScenarioRun& run);
// The handle nearest the mouse within 14 px (actors count 3 px nearer),
// each measured 0.3 m above its point; -1 when none. project answers false
// for a point it cannot show.
using ProjectPoint = std::function<bool(vec3 world, vec2& pixel)>;
int32_t nearestHandle(const std::vector<ScenarioHandle>& handles, const ProjectPoint& project,
                      vec2 mouse);

// ---- Drags ----

inline constexpr float kMinTriggerDistance = 2.0f;
inline constexpr float kMaxTriggerDistance = 500.0f;
// A ring's value for the mouse ray over the subject's start position: the
// plan distance to where the ray meets the plane at its height, clamped to
// [2, 500] m. False when the ray does not meet that plane.
bool ringDistance(vec3 centre, const Ray& ray, float& distance);
// The lateral offset of a lane pick from its lane's centre, 0 below 0.3 m
// when snap is set; 0 when the lane does not exist.
float pickLateral(const Network& network, const PickHit& hit, bool snap);
// A LanePos set from a lane pick: its road, lane and s, and the lateral
// offset snapped to 0 below 0.3 m. False for a hit that is not a lane.
bool setFromLanePick(const Network& network, const PickHit& hit, LanePos& pos);
// An actor dropped on a lane: a pedestrian or cone takes the lane and its
// offset there (0 below 0.3 m); any other actor only a drivable or bike lane, keeping its
// own offset. False when nothing moved.
bool moveActorToLane(const Network& network, const PickHit& hit, ScenarioActor& actor);

// ---- Start speed ----

// One wheel notch: 0.5 m/s for a pedestrian, 5 km/h for the others.
float speedStep(const ScenarioActor& actor);
// The start speed after turning the wheel by notches; false (unchanged)
// when a parameter drives the speed.
bool wheelStartSpeed(Scenario& scenario, int32_t actor, float notches);

class Editor;

// One frame of the tool over explicit input: playback, placing, picks,
// path drawing, the handles and their drags.
void scenarioToolFrame(Editor& editor, const ScenarioToolInput& in, float dt);
// Shift and the wheel over an actor change its speed, not the view.
bool scenarioWheelTaken(const Editor& editor, bool shift);

}  // namespace tarvane
