#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

// One row of the catalogue of road users and obstacles a scenario actor can
// name: its size (metres), driving limits (m/s, m/s^2) and drawing model.
struct ActorKind {
  std::string id;  // the value an actor's catalog holds
  std::string label;
  int32_t kind = 0;      // base kind of ScenarioActor::kind
  std::string category;  // written to OpenSCENARIO
  float length = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float maxSpeed = 0.0f;
  float maxAcceleration = 0.0f;
  float maxDeceleration = 0.0f;
  float wheelbase = 0.0f;  // 0 without axles
  std::string model;       // asset path; empty when none is drawn
};

inline constexpr int32_t kBaseKindCount = 8;
// The base kinds, ScenarioActor::kind.
enum BaseKind : int32_t {
  kCar = 0,
  kTruck = 1,
  kBus = 2,
  kMotorbike = 3,
  kBicycle = 4,
  kPedestrian = 5,
  kEmergency = 6,
  kObstacle = 7,
};

// The 21 rows in their fixed order; built once, never changed.
const std::vector<ActorKind>& actorKinds();
// The row whose id equals the text exactly (case-sensitive), or null.
const ActorKind* findActorKind(const std::string& id);
// The id of a base kind's default row; kind clamped to 0..7.
const char* baseKindName(int32_t kind);

}  // namespace tarvane
