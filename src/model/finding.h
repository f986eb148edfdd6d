#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "model/types.h"

namespace tarvane {

// What the validator reports and how a finding can be mended. Header only, so
// that other subsystems can append findings without linking the validator.

// One one-click fix of a finding. Kinds 0, 18 and 19 only open a tool.
struct FixAction {
  int32_t kind = 0;
  std::string label;
  int32_t id = 0;
  int32_t id2 = 0;
  int32_t lane = -1;  // -2: "into this road" for kind 3
  float value = 0.0f;
  vec3 point{0.0f};

  // Only the editor can carry it out (Junction Editor, Traffic or Scenarios tool).
  bool opensEditor() const { return kind == 0 || kind == 18 || kind == 19; }
};

struct Finding {
  int32_t severity = 0;  // 0 error, 1 warning, 2 note
  std::string code;
  std::string message;
  int32_t elementKind = 0;  // 0 none, 1 road, 2 node, 3 lane, 4 tunnel, 5 barrier, 6 pier
  int32_t elementId = 0;    // a u32 map id; for a lane its road
  int32_t lane = -1;
  float s = -1.0f;
  vec3 position{0.0f};
  std::vector<FixAction> fixes;
};

struct ValidationReport {
  std::vector<Finding> findings;  // errors, then warnings, then notes
  int32_t errors = 0;
  int32_t warnings = 0;
  int32_t notes = 0;
  bool deep = false;
  double milliseconds = 0.0;
};

// Appends a finding without fixes and returns it, so the caller can add them.
inline Finding& addFinding(std::vector<Finding>& findings, int32_t severity, const char* code,
                           std::string message, int32_t elementKind, uint32_t elementId,
                           vec3 position, int32_t lane = -1, float s = -1.0f) {
  Finding f;
  f.severity = severity;
  f.code = code;
  f.message = std::move(message);
  f.elementKind = elementKind;
  f.elementId = int32_t(elementId);
  f.lane = lane;
  f.s = s;
  f.position = position;
  findings.push_back(std::move(f));
  return findings.back();
}

inline FixAction makeFix(int32_t kind, std::string label, uint32_t id, uint32_t id2 = 0,
                         int32_t lane = -1, float value = 0.0f, vec3 point = vec3(0.0f)) {
  FixAction a;
  a.kind = kind;
  a.label = std::move(label);
  a.id = int32_t(id);
  a.id2 = int32_t(id2);
  a.lane = lane;
  a.value = value;
  a.point = point;
  return a;
}

namespace validation {

// How validator messages name map elements: "Road 7", "Junction 7".
inline std::string roadLabel(uint32_t id) { return "Road " + std::to_string(id); }
inline std::string junctionLabel(uint32_t id) { return "Junction " + std::to_string(id); }

// The map road id in an OpenDRIVE road name "road <id>"; 0 otherwise.
inline uint32_t odrRoadId(const std::string& name) {
  if (name.size() <= 4 || name.compare(0, 5, "road ") != 0) return 0;
  return uint32_t(std::strtoll(name.c_str() + 5, nullptr, 10));
}

}  // namespace validation

}  // namespace tarvane
