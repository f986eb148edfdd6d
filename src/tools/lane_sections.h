#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/network.h"
#include "tools/item_ref.h"
#include "tools/lanes_tool.h"

namespace tarvane {

// The windowless half of the Inspector's lane sections: their texts and
// rules, and the lane edits they and the road view's lane table make.

// A stretch where a lane's width changes, [a, b] metres, from one width to
// another.
struct LaneWidthRun {
  float a = 0.0f;
  float b = 0.0f;
  float from = 0.0f;
  float to = 0.0f;
};
// The lane's width changes along a road of the given length, sampled every
// metre; a change still running at the road's end is left out.
std::vector<LaneWidthRun> laneWidthRuns(const Profile& profile, int32_t lane, float length);
// "Widens at 10 - 40 m (3.00 to 3.50 m)" or "Narrows at ...".
std::string laneWidthRunText(const LaneWidthRun& run);

// "against the road (B to A)", "none / both" or "with the road (A to B)".
const char* laneDirectionText(int32_t dir);

// The turns byte after a click on one turn bit: a manual lane keeps at least
// one turn, so a click that would clear the last bit changes nothing.
uint8_t toggledTurns(uint8_t turns, uint8_t bit);

// The speed field's shown value back in km/h: rounded to a whole number in
// the current country's unit, at least 0.
float laneSpeedFromDisplay(float shown);

// "on road #%u" when every listed lane lies on one road, else "on %d roads".
std::string laneRoadsText(const std::vector<ItemRef>& lanes);

// Which values of the listed lanes differ from the reference lane's (exact
// comparison); entries off the map are skipped.
struct LaneMixed {
  bool type = false;
  bool width = false;
  bool height = false;
  bool speed = false;
  bool leftMark = false;
  bool rightMark = false;
};
LaneMixed mixedLanes(const Network& network, const std::vector<ItemRef>& lanes,
                     const ProfileLane& reference, int32_t referenceLeft, int32_t referenceRight);

// The lane of a listed entry, null when its road is gone or its index is
// out of range.
ProfileLane* listedLane(Network& network, const ItemRef& entry);

// Sets the lane's width keeping the profile's pinned boundary in place.
void setLaneWidthPinned(Profile& profile, int32_t lane, float width);

// Inserts a copy of the lane (without lights or trees) before it or after
// it, the new boundary unmarked; returns the new lane's index, -1 when the
// lane is out of range.
int32_t addLaneBeside(Profile& profile, int32_t lane, bool right);
// Removes the lane unless it is the road's only one; returns the index the
// selection moves to, -1 when nothing was removed.
int32_t deleteLaneAt(Profile& profile, int32_t lane);

// The lane edits over the listed lanes (one lane is a list of one), on what
// the owner lends (tools/ui/lanes_input.h). Each is one undo step: it takes
// the step, changes every listed lane still on the map, and marks their
// roads for rebuilding. fieldStep: the edit comes from a field's drag or
// typing, whose one step editField took when the field became active, so
// the edit takes none of its own. The type also sets the type's height.
void setLanesType(const LaneToolContext& context, const std::vector<ItemRef>& lanes, int32_t type);
void setLanesWidth(const LaneToolContext& context, const std::vector<ItemRef>& lanes, float width,
                   bool fieldStep);
void setLanesHeight(const LaneToolContext& context, const std::vector<ItemRef>& lanes, float height,
                    bool fieldStep);
void setLanesSpeed(const LaneToolContext& context, const std::vector<ItemRef>& lanes, float kmh,
                   bool fieldStep);
// side 0 is each lane's left boundary, 1 its right.
void setLanesMark(const LaneToolContext& context, const std::vector<ItemRef>& lanes, int32_t side,
                  int32_t mark);
// control: 0 arrows, 1 stop line, 2 crosswalk, 3 and 4 lights left and
// right, 5 and 6 trees left and right.
void setLanesControl(const LaneToolContext& context, const std::vector<ItemRef>& lanes,
                     int32_t control, bool on);
// 0 is automatic turns.
void setLanesTurns(const LaneToolContext& context, const std::vector<ItemRef>& lanes,
                   uint8_t turns);

// The road-wide lane edits, each one undo step; nothing and no step when the
// road is gone.
// The line stretch [s0, s1] on boundary back to the boundary's own marking.
void removeLineStretch(const LaneToolContext& context, uint32_t road, int32_t boundary, float s0,
                       float s1);
// Every lane change on the road removed.
void clearLaneChanges(const LaneToolContext& context, uint32_t road);
// addLaneBeside and deleteLaneAt on the road, selecting the lane they name.
void addLaneNextTo(const LaneToolContext& context, uint32_t road, int32_t lane, bool right);
void deleteLaneOf(const LaneToolContext& context, uint32_t road, int32_t lane);

}  // namespace tarvane
