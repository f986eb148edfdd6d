#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "model/scenario.h"

namespace tarvane {

// Simulates a scenario on a map at a step given by the caller. Poses, contacts
// and event times are read after each step. One thread; never shared.

struct ActorPose {
  vec3 position{0.0f};
  vec3 direction{0.0f, 0.0f, -1.0f};
  uint32_t road = 0;
  int32_t lane = -1;
  float s = 0.0f;
  float speed = 0.0f;
  float acceleration = 0.0f;
  bool active = true;
  bool visible = true;
};

struct SimContact {
  float time = 0.0f;
  int32_t actor = 0;
  int32_t other = 0;  // an actor index, or -2 - k for background vehicle k
  vec3 point{0.0f};
};

// A lane change an actor makes by itself: its lane narrows below the
// actor's width ahead, so it moves into the lane beside that carries on.
struct EndingLaneChange {
  int32_t actor = 0;
  float time = 0.0f;      // when it began
  float distance = 0.0f;  // travelled from the start when it began
  uint32_t road = 0;
  int32_t fromLane = -1;
  int32_t toLane = -1;
  float duration = 0.0f;
  // The scenario's change into the same lane that came while this one was
  // under way and goes on with it; -1 for none.
  int32_t joinedBy = -1;
  bool visible = true;  // the actor's, when joined
};

// A step in which the way ahead, not the actor's own speed action, set an
// actor's speed: it slowed for a bend (or towards a stop at a road's end it
// cannot leave), or regained the speed it had before one.
struct BendSpeedStep {
  int32_t actor = 0;
  float time = 0.0f;      // when the step ended
  float distance = 0.0f;  // travelled from the start when the step began
  float from = 0.0f;      // the speed of the step before
  float speed = 0.0f;     // the speed driven in the step
};

struct ExternalPose {
  int32_t actor = 0;
  ActorPose pose;
};

// An oriented rectangle in plan.
struct Footprint {
  vec2 centre{0.0f};
  vec2 forward{0.0f, -1.0f};
  vec2 side{1.0f, 0.0f};
  float halfLength = 0.0f;
  float halfWidth = 0.0f;

  bool overlaps(const Footprint& other) const;
  // 0 when overlapping, else the least corner-to-edge distance.
  float distanceTo(const Footprint& other) const;
};

Footprint poseFootprint(const ActorPose& pose, float halfLength, float halfWidth);

class ScenarioSim {
 public:
  struct Impl;

  ScenarioSim(const Network& network, const GeoCache& cache, const Scenario& scenario);
  ~ScenarioSim();
  ScenarioSim(ScenarioSim&&) noexcept;
  ScenarioSim& operator=(ScenarioSim&&) noexcept;
  ScenarioSim(const ScenarioSim&) = delete;
  ScenarioSim& operator=(const ScenarioSim&) = delete;

  void step(float dt, const std::vector<ExternalPose>& external = {});
  float time() const;
  const std::vector<ActorPose>& actorPoses() const;
  const std::vector<ActorPose>& trafficPoses() const;
  const std::vector<SimContact>& contacts() const;
  float eventStartTime(int32_t event) const;
  float eventEndTime(int32_t event) const;
  // The ending-lane changes of the actors so far, in the order they began.
  const std::vector<EndingLaneChange>& endingLaneChanges() const;
  // The steps so far in which bends set an actor's speed, in order.
  const std::vector<BendSpeedStep>& bendSpeedSteps() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// ---- Recorded runs and their verdicts ----

struct ActorMetrics {
  float minTimeToCollision = 1e9f;
  float minDistance = 1e9f;
  float maxBraking = 0.0f;
  float maxSpeed = 0.0f;
  bool stopped = false;
  vec3 stopPosition{0.0f};
};

struct CriterionResult {
  bool passed = true;
  float value = 0.0f;
  float time = -1.0f;
  std::string text;
};

struct SightOccluder {
  vec2 centre{0.0f};
  vec2 axis{1.0f, 0.0f};
  float halfLength = 0.0f;
  float halfWidth = 0.0f;
  float bottom = 0.0f;
  float top = 0.0f;
};

struct ScenarioRun {
  float dt = 0.05f;
  float duration = 0.0f;  // seconds simulated: the scenario's own, unless the cap cut it
  std::vector<std::vector<ActorPose>> frames;
  std::vector<std::vector<ActorPose>> trafficFrames;
  std::vector<float> eventStart;
  std::vector<float> eventEnd;
  std::vector<SimContact> contacts;
  std::vector<ActorMetrics> metrics;
  std::vector<uint32_t> signalNodes;
  std::vector<std::vector<int32_t>> signalSteps;
  std::vector<CriterionResult> results;
  int32_t sightStride = 2;
  std::vector<std::vector<uint8_t>> sight;
  std::vector<float> firstSeen;

  ActorPose poseAt(int32_t actor, float t) const;
  int32_t frameAt(float t) const;
  bool passed() const;
};

// Longest run recorded: longer durations are cut here.
inline constexpr float kMaxRunSeconds = 3600.0f;

ScenarioRun runScenario(const Network& network, const GeoCache& cache, const Scenario& scenario,
                        float dt);
void judgeScenario(const Network& network, const GeoCache& cache, const Scenario& scenario,
                   ScenarioRun& run);
// The calling thread's extra sight obstacles; null removes them.
void setSightOccluders(const std::vector<SightOccluder>* occluders);
// Fraction of the segment at which it enters the rectangle; 0 when it starts
// inside, -1 when it misses.
float segmentBoxEntry(vec2 a, vec2 b, vec2 centre, vec2 axis, float halfLength, float halfWidth);
// The last ego-flagged actor, or -1.
int32_t scenarioEgo(const Scenario& scenario);

// ---- Variants and critical values ----

struct VariantResult {
  std::vector<float> values;
  bool passed = false;
  bool egoCollided = false;
  float egoMinTimeToCollision = 1e9f;
  float egoMinDistance = 1e9f;
  float egoMaxBraking = 0.0f;
  std::vector<bool> outcomes;
};

struct CriticalResult {
  bool found = false;
  bool outcomeLow = false;
  bool outcomeHigh = false;
  float passSide = 0.0f;
  float failSide = 0.0f;
  float failTimeToCollision = 1e9f;
  int32_t runs = 0;
  std::vector<std::pair<float, bool>> samples;
};

struct ParameterPairResult {
  bool passed = false;
  bool egoCollided = false;
  float egoMinTimeToCollision = 1e9f;
};

std::vector<VariantResult> runVariants(const Network& network, const GeoCache& cache,
                                       const Scenario& scenario, int32_t samples, int32_t seed,
                                       int32_t maximum);
CriticalResult findCriticalValue(const Network& network, const GeoCache& cache,
                                 const Scenario& scenario, int32_t parameter, float low, float high,
                                 float tolerance, int32_t runLimit);
ParameterPairResult runParameterPair(const Network& network, const GeoCache& cache,
                                     const Scenario& scenario, int32_t first, float firstValue,
                                     int32_t second, float secondValue);
Scenario withParameterValue(const Scenario& scenario, int32_t parameter, float value);

}  // namespace tarvane
