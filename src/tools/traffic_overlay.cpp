/*
 * Turns lane profiles, lane connections and junction counts into the colours, labels and points of
 * the traffic overlays. The functions keep no state and can be called in any order; each works
 * from its arguments and returns its result, speedDisc through two output parameters. Nothing is
 * drawn here. Positions along a road are distances s, and a lane's dir tells whether its traffic
 * is taken to run with rising or falling s.
 */
#include "tools/traffic_overlay.h"

#include <algorithm>
#include <cmath>

#include "model/country.h"
#include "model/enums.h"
#include "model/road_curve.h"

namespace tarvane {

uint32_t laneTypeColour(int32_t type, int32_t alpha) {
  static constexpr uint8_t kRgb[12][3] = {{110, 160, 255}, {80, 200, 255},  {255, 90, 80},
                                          {90, 220, 120},  {230, 200, 120}, {255, 170, 60},
                                          {150, 200, 110}, {220, 220, 220}, {150, 200, 110},
                                          {200, 200, 210}, {255, 210, 90},  {200, 150, 110}};
  const uint8_t other[3] = {200, 200, 200};
  // A type outside the table falls back to grey, so an unknown value never indexes past its twelve
  // rows. Alpha is clamped before packing: the grey with alpha 300 becomes 0xFFC8C8C8.
  const uint8_t* c = type >= 0 && type < 12 ? kRgb[type] : other;
  const uint32_t a = uint32_t(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
  return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | a << 24;
}

// Lanes are indexed from 0 but shown from 1, so index 1 reads "Lane 2". An index outside the
// profile gives an empty label.
std::string laneLabel(const Profile& profile, int32_t lane) {
  if (lane < 0 || lane >= int32_t(profile.lanes.size())) return "";
  const ProfileLane& l = profile.lanes[size_t(lane)];
  const std::string name = laneType(l.type)->name;
  return l.isDrivable() ? "Lane " + std::to_string(lane + 1) + " " + name : name;
}

std::vector<LaneChangeMark> laneChangeMarks(const Profile& profile, float length, float setbackA,
                                            float setbackB) {
  std::vector<LaneChangeMark> out;
  if (!profile.varies()) return out;
  const int32_t n = int32_t(profile.lanes.size());
  for (int32_t i = 0; i < n; ++i) {
    const ProfileLane& lane = profile.lanes[size_t(i)];
    auto present = [&](float s) { return profile.laneWidthAt(i, s) > 0.5f * lane.width; };
    // The state at the start of the range is only the baseline, so a lane already missing there
    // gets no mark until it appears.
    bool was = present(setbackA);
    // Steps 1 m at a time, bounded by kMaxRoadSteps as well as by the far setback. A mark sits at
    // the first step where the change is seen, up to 1 m past the real one.
    for (int32_t k = 1; k < kMaxRoadSteps; ++k) {
      const float y = setbackA + float(k);
      if (y > length - setbackB) break;
      const bool now = present(y);
      if (now == was) continue;
      was = now;
      // Compares how far each edge of the lane shifts between 2 m before and 2 m after the mark.
      // The edge that moves more is the side where the lane tapers, so the neighbour there is
      // named: a left shift of 0.2 and a right shift of 1.5 pick lane i + 1. A tie also picks i +
      // 1.
      const float leftMove =
          std::fabs(profile.boundaryAt(i, y + 2.0f) - profile.boundaryAt(i, y - 2.0f));
      const float rightMove =
          std::fabs(profile.boundaryAt(i + 1, y + 2.0f) - profile.boundaryAt(i + 1, y - 2.0f));
      const int32_t neighbour = leftMove > rightMove ? i - 1 : i + 1;
      LaneChangeMark m;
      m.lane = i;
      m.s = y;
      // Whether the lane ends is judged in its driving direction. A lane that vanishes as s rises
      // ends for dir >= 0 but begins for dir < 0, whose traffic meets the same spot from the other
      // side.
      m.ends = !now == (lane.dir >= 0);
      m.text = "Lane " + std::to_string(i + 1) + (m.ends ? " ends" : " begins");
      // At the outer edge of the road there is no neighbour to name, and a lane that is not
      // drivable gets the plain text without a merge or split.
      if (neighbour >= 0 && neighbour < n && lane.isDrivable())
        m.text += (m.ends ? " (merges into lane " : " (splits from lane ") +
                  std::to_string(neighbour + 1) + ")";
      out.push_back(m);
    }
  }
  return out;
}

std::vector<vec3> turnArrowPoints(vec3 p, vec3 h, int32_t bit) {
  // The sideways unit vector in plan, to the right of the heading: h = (1, 0, 0) gives r = (0, 0,
  // 1). The length check avoids dividing by zero for a heading with no horizontal part. h itself
  // is not normalised, so the arrow's length scales with it.
  vec3 r(-h.z, 0.0f, h.x);
  const float len = std::sqrt(r.x * r.x + r.z * r.z);
  if (len > 0.0f) r /= len;
  switch (bit) {
    case TurnStraight:
      return {p - 1.8f * h, p + 1.8f * h};
    case TurnLeft:
      return {p - 1.8f * h, p + 0.2f * h, p + 0.9f * h - 0.7f * r, p + 1.1f * h - 1.5f * r};
    case TurnRight:
      return {p - 1.8f * h, p + 0.2f * h, p + 0.9f * h + 0.7f * r, p + 1.1f * h + 1.5f * r};
    case TurnU:
      return {p - 1.8f * h, p + 0.8f * h, p + 1.2f * h - 0.6f * r, p + 0.6f * h - 1.2f * r,
              p - 0.6f * h - 1.2f * r};
    default:
      return {};
  }
}

std::string splitLabel(int32_t splitting, int32_t merging) {
  std::string text;
  if (splitting != 0) text = std::to_string(splitting) + " lanes split here";
  if (merging != 0) {
    if (!text.empty()) text += "; ";
    text += std::to_string(merging) + " lanes merge here";
  }
  return text;
}

std::vector<RoadMovement> roadMovements(const std::vector<LaneConnection>& links, uint32_t road) {
  std::vector<RoadMovement> out;
  for (const LaneConnection& c : links) {
    // A connection that both starts and ends on the road, such as a U-turn, is kept once and
    // counts as leaving.
    if (!c.active || (c.fromRoad != road && c.toRoad != road)) continue;
    RoadMovement m;
    m.leaving = c.fromRoad == road;
    m.points.reserve(c.curve.size());
    for (const vec3& p : c.curve) m.points.push_back(p + vec3(0.0f, 0.1f, 0.0f));
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace tarvane

namespace tarvane {

bool speedDisc(const Profile& profile, float s, int32_t dir, const Country& country, float& t,
               int32_t& value) {
  float sumT = 0.0f, top = 0.0f;
  int32_t count = 0;
  for (int32_t i = 0; i < int32_t(profile.lanes.size()); ++i) {
    const ProfileLane& lane = profile.lanes[size_t(i)];
    if (!lane.isDrivable() || lane.dir != dir) continue;
    sumT += profile.laneCenterOffset(i, s);
    top = std::max(top, lane.speed);
    ++count;
  }
  // The outputs are written only on success, so t and value keep the caller's contents on false.
  // Otherwise t is the plain mean: lane centres at 2 and 5.5 give 3.75.
  if (count == 0 || !(top > 0.0f)) return false;
  t = sumT / float(count);
  value = int32_t(std::lround(kmhToDisplayFor(top, country)));
  return true;
}

}  // namespace tarvane

namespace tarvane {

std::string junctionSummaryText(const JunctionSummary& s) {
  std::string text = std::string(junctionControlName(s.control)) + " junction " +
                     std::to_string(s.node) + "\n" + std::to_string(s.arms) + " approaches, " +
                     std::to_string(s.connections) + " lane connections" +
                     (s.linksByHand ? " (set by hand)" : "") + "\n" + std::to_string(s.crossings) +
                     " crossing, " + std::to_string(s.merges) + " merging, " +
                     std::to_string(s.diverges) + " diverging conflict points";
  if (s.control == ControlSignals)
    text += "\n" + std::to_string(s.phases > 0 ? s.phases : s.arms) + " signal phases";
  // Priority roads 3 and 7 read "Priority road: roads 3, 7; the others give way". An empty list
  // reads "none" before the same ending.
  if (s.control == ControlPriority) {
    text += "\nPriority road: ";
    if (s.priorityRoads.empty()) {
      text += "none";
    } else {
      text += "roads ";
      for (size_t i = 0; i < s.priorityRoads.size(); ++i)
        text += (i ? ", " : "") + std::to_string(s.priorityRoads[i]);
    }
    text += "; the others give way";
  }
  return text;
}

}  // namespace tarvane
