#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/profile.h"
#include "opendrive/odr_records.h"
#include "opendrive/plan_length.h"

namespace tarvane {

// The lanes of a road record: one laneSection at s = 0 whose widths and lane
// offset change in cubic pieces wherever the profile's cross-section does.

// Fills lane offset, lanes, marks, speed, traffic rule and the per-end lane
// lists of the record from the profile over [s0, s1] of the map road's
// curve. Distances written are plan lengths through `plan` (identity when
// empty).
void buildLanes(const Profile& profile, ORoad& road, double s0, double s1,
                const PlanLength& plan = PlanLength());

// One output lane of profile lane i over [s0, s1]; breaks are the section
// breaks in curve s (empty without sections). Records its id in road.laneIds.
OLane makeLane(const Profile& profile, ORoad& road, int32_t i, int32_t id, int32_t mark, double s0,
               double s1, const std::vector<double>& breaks, const PlanLength& plan);

// The cubic that takes f's values at x0, x0 + h/3, x0 + 2h/3 and x1 (s 0).
OPoly cubicThrough(const std::function<double(double)>& f, double x0, double x1);

// roadMark type and colour of a Marking.
struct RoadMarkStyle {
  const char* type;
  const char* colour;
};
RoadMarkStyle roadMarkStyle(int32_t marking);
// OpenDRIVE lane type of a LaneType row; "none" outside the table.
const char* odrLaneTypeName(int32_t laneType);

void writeLane(std::string& out, const ORoad& road, const OLane& lane);
void writeRoadMarks(std::string& out, const ORoad& road, int32_t mark,
                    const std::vector<MarkSpan>& runs, const std::string& indent);

}  // namespace tarvane
