#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A road's cross-section: lanes from the left edge (index 0) to the right
// edge, and per-boundary lists (n lanes have n + 1 boundaries; boundary i
// lies left of lane i). Lateral offsets t grow to the right of the road.

struct ProfileLane {
  int32_t type = 0;  // LaneType row
  float width = 3.5f;
  int32_t dir = 0;  // +1 along the road from a to b, -1 against it, 0 none
  float height = 0.0f;  // above the road surface (sidewalks, medians)
  bool arrows = true;
  bool stopLine = true;
  bool crosswalk = true;
  bool lightsLeft = false;
  bool lightsRight = false;
  bool treesLeft = false;
  bool treesRight = false;
  uint8_t turns = 0;  // TurnMask; 0: automatic
  float speed = 0.0f;  // km/h; 0: none
};

// Sideways displacement of a boundary at s, reached from the previous point
// with the given TaperShape.
struct WidthPoint {
  float s = 0.0f;
  float offset = 0.0f;
  uint8_t shape = 0;
};

// Another marking on a boundary over [s0, s1).
struct MarkSpan {
  float s0 = 0.0f;
  float s1 = 0.0f;
  int32_t mark = 0;
};

// A transition at one road end.
struct ProfileEase {
  float a = 0.0f;    // distance where the transition begins
  float len = 0.0f;  // 0 or less: no transition
  std::vector<float> d;  // displacement of each boundary at the road end
  float gore = 0.0f;     // extent of a gore filled at this end; 0 none
};

struct Profile {
  std::string name = "Custom";
  std::vector<ProfileLane> lanes;
  std::vector<int32_t> marks;  // Marking per boundary
  float offset = 0.0f;  // the middle of the total nominal width lies at t = offset
  int32_t pin = -1;     // boundary kept in place by lane changes; -1 none
  std::vector<std::vector<WidthPoint>> shape;  // per boundary, sorted by s
  std::vector<std::vector<MarkSpan>> spans;    // per boundary, sorted by s0
  ProfileEase easeA;
  ProfileEase easeB;

  // Sizes the per-boundary lists to lanes + 1 (empty lists stay empty).
  void fitToLanes();
};
