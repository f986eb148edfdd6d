#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/road_curve.h"
#include "model/types.h"
#include "tools/item_ref.h"

namespace tarvane {

struct Road;

// The last sight-check click: a driver in a lane and what they see along it.
struct SightCheck {
  bool valid = false;
  uint32_t road = 0;
  float s = 0.0f;         // where the driver is
  float t = 0.0f;         // the lane centre's lateral offset
  float speed = 0.0f;     // km/h
  float sight = 0.0f;     // metres seen along the lane
  float stopping = 0.0f;  // metres the speed needs to stop
  int32_t direction = 1;  // +1 along s, -1 against it
};

// The measure tool: on while measuring, whatever tool is selected. Per
// document: measuring, the points and the sight check; the mode stays
// (reset()).
struct MeasureState {
  bool on = false;
  int32_t mode = 0;  // 0 ruler, 1 sight check
  std::vector<vec3> points;
  PickHit hover;       // the lane, else the road, under the pointer
  vec3 surface{0.0f};  // the surface point under the pointer
  SightCheck sight;
  int32_t startFrame = 0;  // interface frame of the last toggle

  void reset() {
    // Another map ends the measuring: its bar would stand there with nothing measured.
    on = false;
    points.clear();
    hover = {};
    surface = vec3(0.0f);
    sight = {};
  }
};

// Sight beyond this reads as unlimited ("+").
inline constexpr float kSightOpenEnd = 499.0f;

// One ruler segment: plan length, rise and its label.
struct RulerSegment {
  float plan = 0.0f;
  float rise = 0.0f;
  std::string label;
};
RulerSegment rulerSegment(vec3 a, vec3 b);

// Plan and along-the-slope totals of a polyline.
struct RulerTotals {
  float plan = 0.0f;
  float slope = 0.0f;
};
RulerTotals rulerTotals(const std::vector<vec3>& points);
std::string rulerTotalsLabel(const RulerTotals& totals);

// The plan circle through a, b, c: false for points in a line or a radius of
// 5000 m or more, which is not shown.
bool rulerCircle(vec3 a, vec3 b, vec3 c, vec2& centre, float& radius);
// 49 points of the arc from a through b to c at b's height + 0.25 m.
std::vector<vec3> rulerArc(vec3 a, vec3 b, vec3 c, vec2 centre, float radius);
// "radius ... : about ... on the flat" in the map's speed unit.
std::string radiusLabel(float radius);

// The ruler's points as drawn: the clicked ones plus the pointer's surface
// point as a provisional last one while the pointer is over the map.
std::vector<vec3> rulerPolyline(const std::vector<vec3>& clicked, bool pointerOnMap, vec3 surface);
// The three points the radius is taken through; false with fewer than three.
bool radiusPoints(const std::vector<vec3>& clicked, const std::vector<vec3>& drawn, vec3& a,
                  vec3& b, vec3& c);
// The two-point hint shows only without a provisional point.
bool showThirdPointHint(const std::vector<vec3>& clicked, bool pointerOnMap);

// The radius and grade of a road at s with a pass or fail mark.
struct RoadReadout {
  float s = 0.0f;  // where it was read
  float radius = 1e9f;
  float grade = 0.0f;
  float speed = 0.0f;  // km/h
  bool pass = true;
  std::string text;
};
RoadReadout roadReadout(const Road& road, const RoadCurve& curve, float s);

// Rise over horizontal length of a tangent; 0 for a vertical one.
float tangentGrade(vec3 tangent);

// The sight check's text and verdict.
std::string sightLabel(const SightCheck& check);
inline bool sightPasses(const SightCheck& check) { return check.sight >= check.stopping; }

// Whether a key press switches measuring off: M only in a later interface
// frame than the one that switched it on.
bool measureStopKey(bool escape, bool mKey, bool ctrl, int32_t frame, int32_t startFrame);

}  // namespace tarvane
