#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/profile.h"
#include "opendrive/odr_records.h"
#include "opendrive/plan_length.h"

namespace tarvane {

class XmlOut;

// The lanes of a road record: one laneSection at s = 0 whose widths and lane
// offset change in cubic pieces wherever the profile's cross-section does.

// Fills lane offset, lanes, marks, speed, traffic rule and the per-end lane
// lists of the record from the profile over [s0, s1] of the map road's
// curve. Distances written are plan lengths through `plan` (identity when
// empty). A one-way road gets all its traffic lanes on the side that runs
// its way under the map's rule (drivesLeft: traffic keeps left).
void buildLanes(const Profile& profile, ORoad& road, double s0, double s1,
                const PlanLength& plan = PlanLength(), bool drivesLeft = false);

// The rule's lane ways: the lanes on one side of lane 0 run along the
// reference line and those on the other against it; the left ones run
// along it under LHT, the right ones under RHT.
inline bool sideRunsAlong(bool leftSide, bool leftHand) { return leftSide == leftHand; }
// The lanes the road's rule runs along its reference line, and against it.
std::vector<OLane>& alongLanes(ORoad& road);
const std::vector<OLane>& alongLanes(const ORoad& road);
const std::vector<OLane>& againstLanes(const ORoad& road);

// The road written under the given rule: lanes whose traffic runs against
// the way their side has under it are marked reversed.
void keepRule(ORoad& road, bool drivesLeft);
// Whether the road has the rule and lane ways keepRule gives it already.
bool keepsRule(const ORoad& road, bool drivesLeft);
// Ids of the lanes whose traffic runs against the way their side has under
// the road's rule: only a lane's direction (OpenDRIVE 1.8) tells a reader so.
std::vector<int32_t> lanesAgainstTheirSide(const ORoad& road);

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

// The `lane` element, with its link, widths, marks, material, speed and height.
void writeLane(XmlOut& xml, const ORoad& road, const OLane& lane);
// The lane as a fragment of its own at the depth of a lane in a road (five levels).
void writeLane(std::string& out, const ORoad& road, const OLane& lane);
// The roadMark elements of a boundary: one per run that starts before the road's end.
void writeRoadMarks(XmlOut& xml, const ORoad& road, int32_t mark,
                    const std::vector<MarkSpan>& runs);
// The same as a fragment of its own, each line starting with indent.
void writeRoadMarks(std::string& out, const ORoad& road, int32_t mark,
                    const std::vector<MarkSpan>& runs, const std::string& indent);

}  // namespace tarvane
