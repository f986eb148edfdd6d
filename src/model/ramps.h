#pragma once

#include <cstdint>
#include <vector>

#include "model/network.h"

namespace tarvane {

// Ramps and branches.
// What a ramp click builds and how; the editor keeps one RampOptions.
enum RampKind : int32_t { Exit, Entrance, LaneSplit };
inline constexpr int32_t kRampKindCount = 3;
const char* rampKindLabel(int32_t kind);  // kind clamped into the table
const char* rampKindHelp(int32_t kind);

struct RampOptions {
  int32_t kind = Exit;        // RampKind
  int32_t lanes = 1;          // used clamped to 1..3
  float laneLength = 120.0f;  // deceleration or acceleration lane at full width, metres
  float rampLength = 160.0f;  // along the ramp curve, metres (at least 20)
  float radius = 150.0f;      // of the curve's arc, metres (at least 20)
  float angle = 30.0f;        // degrees off the road (clamped to 0..120)
  float rise = 0.0f;          // metres the far end lies above the gore
  bool takeRoom = true;       // new lanes narrow the shoulder, verge or sidewalk beside them
  bool innerEdge = true;      // a branch without an edge on the gore side gets a copy
};

// Where a ramp leaves or joins a road's profile at a distance s.
struct RampSite {
  int32_t lane = -1;  // the lane the ramp leaves from or joins
  int32_t side = 1;   // +1: the ramp is on the road's right
  int32_t dir = 1;    // driving direction of the picked lane
  int32_t lanes = 1;
  float t = 0.0f;              // lateral offset at s of the middle of the new road's cross-section
  float width = 0.0f;          // nominal width of the ramp lane
  float taper = 0.0f;          // standard taper for that width
  std::vector<int32_t> outer;  // lanes beyond the ramp lane on its side, nearest first
};

// The ramp curve from P (not included) out to its far end, in plan turning
// towards side; an Entrance's runs upstream and is listed far end first.
std::vector<vec3> rampCurvePoints(vec3 P, vec3 tangent, vec3 lateral, int32_t side,
                                  const RampOptions& options);

}  // namespace tarvane
