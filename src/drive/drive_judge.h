#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diag/text_format.h"
#include "model/types.h"

namespace tarvane {

// The drive judge: one observation a step turned into findings about the
// map and one score. Mode 0 scores the limit fit (how far bends hold the
// car below the limits), mode 1 the safety at the limit (the share of the
// way driven within 3 m/s² sideways, in the lane and on the road).

struct JudgeSample {
  float time = 0.0f;       // s since the drive began
  float distance = 0.0f;   // m driven (plan)
  vec3 position{0.0f};     // the car's base point
  float speed = 0.0f;      // plan speed, m/s
  float limit = 0.0f;      // km/h at the car; 0 none
  float sideAccel = 0.0f;  // filtered, m/s²
  bool onRoad = false;
  bool inJunction = false;
  float laneOffset = 0.0f;      // m from the path followed
  float laneHalfWidth = 1.75f;  // m
  uint32_t road = 0;
  int32_t lane = -1;
  float s = 0.0f;
  uint8_t reason = 0;         // the autopilot's reason for its target speed
  float advisedSpeed = 0.0f;  // the autopilot's bend speed, m/s
  bool braking = false;
};

enum DriveFindingKind : int32_t {
  FindingBendUnderLimit = 0,
  FindingSideAccel = 1,
  FindingOverLaneLine = 2,
  FindingOffRoad = 3,
  FindingImpact = 4,
};

struct DriveFinding {
  int32_t kind = 0;  // DriveFindingKind
  bool serious = false;
  float start = 0.0f;
  float end = 0.0f;
  vec3 position{0.0f};
  uint32_t road = 0;
  float s = 0.0f;
  float limit = 0.0f;       // km/h
  float value = 0.0f;       // by kind: km/h, m/s², m, 0, km/h before the impact
  float suggestion = 0.0f;  // kind 0 a fitting limit, kind 1 a comfortable speed
  std::string text;
};

// The bookkeeping of one kind of stretch (kinds 0 to 3).
struct JudgeStretch {
  bool open = false;
  float start = 0.0f;
  float end = 0.0f;
  float lapseStart = -1.0f;  // -1 while the condition holds
  float value = 0.0f;        // at the peak
  float limit = 0.0f;        // the peak sample's limit
  float timeWellBelow = 0.0f;
  float timeBelow = 0.0f;
  JudgeSample peak;
};

struct DriveVerdict {
  int32_t mode = 0;
  float score = 100.0f;  // percent
  bool scored = true;    // false when mode 0 drove no limited stretch
  std::string text;
  std::vector<DriveFinding> findings;  // by start time
  float duration = 0.0f;
  float distance = 0.0f;
};

struct JudgeRecent {
  float time = 0.0f;
  float speed = 0.0f;
  bool braking = false;
  float sideAccel = 0.0f;  // its magnitude
};

class DriveJudge {
 public:
  explicit DriveJudge(int32_t mode = 0);

  // Once per step after the physics, in time order.
  void observe(const JudgeSample& sample);
  // The judge is left as it is, so it may be asked while the drive goes on.
  DriveVerdict verdict() const;
  // Opens, extends, re-peaks or (after the grace time) closes the stretch.
  static void track(JudgeStretch& stretch, bool active, float value, bool newPeak,
                    const JudgeSample& sample, float grace);
  // At most one finding of the stretch appended to findings.
  void closeStretch(const JudgeStretch& stretch, int32_t kind,
                    std::vector<DriveFinding>& findings) const;

  int32_t mode = 0;
  std::vector<DriveFinding> findings;  // impacts and closed stretches
  JudgeStretch stretches[4];
  JudgeSample previous;
  bool hasPrevious = false;
  float duration = 0.0f;
  float distance = 0.0f;
  float limitedTime = 0.0f;
  float belowLimitTime = 0.0f;  // weighted by how far below the limit
  float safeDistance = 0.0f;
  float impactQuietUntil = 0.0f;
  float lastJunctionTime = -1e9f;
  std::vector<JudgeRecent> recent;  // the last 0.5 s
};

int32_t countSeriousFindings(const DriveVerdict& verdict);

}  // namespace tarvane
