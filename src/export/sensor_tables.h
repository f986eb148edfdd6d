#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

namespace tarvane {

// The labels every exported surface, marking and object carries for
// perception and sensor simulation: a semantic class (segmentation ground
// truth; ids are the CARLA tags, colours the Cityscapes palette) and a
// sensor material (how it looks to cameras, lidar at 905 nm and radar, and
// its grip). Process-wide constant tables.

struct SemanticClass {
  const char* name;
  uint32_t id;  // equal to the row
  uint8_t colour[3];
};
inline constexpr int32_t kSemanticClassCount = 29;

struct SensorMaterial {
  const char* name;
  float albedo[3];
  float roughness;
  float metallic;
  float nir905;             // reflectivity at 905 nm
  float retroreflectivity;  // 0: none
  const char* retroUnit;    // empty when none
  float radarSigma0_dB;
  const char* radarClass;      // "low", "medium", "high" or "specular"
  float friction;              // 0: not a driving surface
  float luminousIntensity_cd;  // 0: not a light source
};
inline constexpr int32_t kSensorMaterialCount = 17;

// Rows by index, clamped into the table.
const SemanticClass& semanticClass(int32_t index);
const SensorMaterial& sensorMaterial(int32_t index);
// Name of a paint marking kind; anything above 12 is "symbol".
const char* markingKindName(uint8_t kind);

// Picks by LaneType row, BarrierType row, surface kind (0 asphalt, 1
// concrete, other ground) and asset catalogue index.
int32_t laneSemanticClass(int32_t laneType);
int32_t laneSensorMaterial(int32_t laneType);
int32_t barrierSemanticClass(int32_t barrierType);
int32_t surfaceSemanticClass(int32_t surface);
int32_t surfaceSensorMaterial(int32_t surface);
int32_t propSemanticClass(int32_t catalogueIndex);
int32_t propSensorMaterial(int32_t catalogueIndex);
// propSensorMaterial of a model whose propSemanticClass is classId.
int32_t propClassSensorMaterial(int32_t classId);

// {"class", "tag"} of a class id.
nlohmann::json semanticJson(int32_t classId);
// A material as JSON; retroreflectivity, friction and luminousIntensity_cd
// only when above 0. Single-precision values keep their double digits.
nlohmann::json sensorMaterialJson(int32_t index);

}  // namespace tarvane
