/*
 * Edits lane properties on a list of lanes or on one road, and derives the texts and mixed-value
 * flags that go with them. Edits that take a context run through editLanes or editRoadLanes, which
 * keep one order: the undo step, the change to the profile, then the rebuild marks and the dirty
 * flag. A step taken after the change would record the changed map. Helpers that take a bare
 * Profile leave undo and marking to their caller.
 */
#include "tools/lane_sections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/country.h"
#include "model/enums.h"

namespace tarvane {

namespace {

// Width steps below this are sampling noise, not a lane change.
constexpr float kWidthRunTolerance = 0.01f;

// One lane edit: its undo step, the change on every listed lane still on the
// map, and each of their roads marked for rebuilding.
template <typename Change>
void editLanes(const LaneToolContext& c, const std::vector<ItemRef>& lanes, bool fieldStep,
               const Change& change) {
  c.editStep(fieldStep);
  std::vector<uint32_t> roads;
  for (const ItemRef& entry : lanes) {
    // The change callbacks index the lane without checking it, so entries whose road or lane is
    // gone must be dropped here.
    if (!listedLane(c.network, entry)) continue;
    change(c.network.findRoad(entry.id)->profile, entry.index);
    // A road with several listed lanes is marked once, after all its lanes have changed: lanes 1
    // and 2 of road 7 plus lane 0 of road 9 mark 7 and 9.
    if (std::find(roads.begin(), roads.end(), entry.id) == roads.end()) roads.push_back(entry.id);
  }
  for (uint32_t road : roads) c.markRoad(road);
  c.dirty = true;
}

// One road-wide edit: its undo step, the change and the road marked; nothing
// when the road is gone.
template <typename Change>
void editRoadLanes(const LaneToolContext& c, uint32_t road, const Change& change) {
  // Tested before pushUndo, so a road that is gone leaves no empty undo step behind.
  if (!c.network.findRoad(road)) return;
  c.pushUndo();
  change(c.network.findRoad(road)->profile);
  c.markRoad(road);
  c.dirty = true;
}

}  // namespace

// Compares the width at each metre with the one before. A run opens at the first difference and
// closes at the first level metre.
std::vector<LaneWidthRun> laneWidthRuns(const Profile& profile, int32_t lane, float length) {
  std::vector<LaneWidthRun> runs;
  if (lane < 0 || lane >= int32_t(profile.lanes.size())) return runs;
  bool open = false;
  float start = 0.0f;
  float previous = 0.0f;
  for (int32_t i = 0;; ++i) {
    const float s = float(i);
    // The 0.01 m slack lets a length of 49.995 still take its sample at 50, which is then clamped
    // to the road's end.
    if (!(s <= length + 0.01f)) break;
    const float width = profile.laneWidthAt(lane, std::min(s, length));
    if (i > 0) {
      // The difference is per metre: going evenly from 3.00 to 3.50 m over 30 m gives steps of
      // about 0.017 m, enough to count.
      const bool changing = std::fabs(width - previous) > kWidthRunTolerance;
      if (changing && !open) {
        open = true;
        // The difference arose during the metre just passed, so both ends of a run lie one sample
        // back. A change between 10 and 40 m is noticed at 11 and found finished at 41, giving
        // [10, 40].
        start = s - 1.0f;
      } else if (!changing && open) {
        open = false;
        const float b = s - 1.0f;
        // The final width is read half a metre past the end, where the lane is level again.
        runs.push_back({start, b, profile.laneWidthAt(lane, std::max(start, 0.0f)),
                        profile.laneWidthAt(lane, b + 0.5f)});
      }
    }
    previous = width;
  }
  return runs;
}

std::string laneWidthRunText(const LaneWidthRun& run) {
  char text[96];
  std::snprintf(text, sizeof text, "%s at %.0f - %.0f m (%.2f to %.2f m)",
                run.to > run.from ? "Widens" : "Narrows", double(run.a), double(run.b),
                double(run.from), double(run.to));
  return text;
}

const char* laneDirectionText(int32_t dir) {
  static const char* const texts[] = {"against the road (B to A)", "none / both",
                                      "with the road (A to B)"};
  // Directions -1, 0 and 1 become indices 0, 1 and 2; other values take the nearer end.
  return texts[std::clamp(dir + 1, 0, 2)];
}

uint8_t toggledTurns(uint8_t turns, uint8_t bit) {
  // With turns 3, bit 1 gives 2. With turns 2, bit 2 would give 0, which stands for automatic
  // turns, so 2 is kept.
  const uint8_t next = uint8_t(turns ^ bit);
  return next == 0 ? turns : next;
}

// Rounding comes before the conversion, so the whole number is one in the displayed unit and the
// km/h result may have a fraction.
float laneSpeedFromDisplay(float shown) { return displayToKmh(std::max(0.0f, std::round(shown))); }

// Roads are counted once however many of their lanes are listed. An empty list reads "on 0 roads".
std::string laneRoadsText(const std::vector<ItemRef>& lanes) {
  std::vector<uint32_t> roads;
  for (const ItemRef& l : lanes)
    if (std::find(roads.begin(), roads.end(), l.id) == roads.end()) roads.push_back(l.id);
  char text[48];
  if (roads.size() == 1)
    std::snprintf(text, sizeof text, "on road #%u", roads[0]);
  else
    std::snprintf(text, sizeof text, "on %d roads", int(roads.size()));
  return text;
}

// The pointer goes into the road's lane vector, so don't hold it across inserting or removing
// lanes.
ProfileLane* listedLane(Network& network, const ItemRef& entry) {
  Road* road = network.findRoad(entry.id);
  if (!road || entry.index < 0 || entry.index >= int32_t(road->profile.lanes.size()))
    return nullptr;
  return &road->profile.lanes[size_t(entry.index)];
}

// One differing lane is enough to set a flag. The reference's marks are passed separately because
// marks belong to the profile's boundaries, not to a lane.
LaneMixed mixedLanes(const Network& network, const std::vector<ItemRef>& lanes,
                     const ProfileLane& reference, int32_t referenceLeft, int32_t referenceRight) {
  LaneMixed mixed;
  for (const ItemRef& entry : lanes) {
    const Road* road = network.findRoad(entry.id);
    if (!road || entry.index < 0 || entry.index >= int32_t(road->profile.lanes.size())) continue;
    const Profile& p = road->profile;
    const ProfileLane& l = p.lanes[size_t(entry.index)];
    mixed.type |= l.type != reference.type;
    mixed.width |= l.width != reference.width;
    mixed.height |= l.height != reference.height;
    mixed.speed |= l.speed != reference.speed;
    const auto mark = [&p](int32_t i) {
      // The marks vector may be shorter than the number of boundaries; a missing entry counts as
      // 0.
      return i < int32_t(p.marks.size()) ? p.marks[size_t(i)] : 0;
    };
    mixed.leftMark |= mark(entry.index) != referenceLeft;
    mixed.rightMark |= mark(entry.index + 1) != referenceRight;
  }
  return mixed;
}

void setLaneWidthPinned(Profile& profile, int32_t lane, float width) {
  if (lane < 0 || lane >= int32_t(profile.lanes.size())) return;
  // alignPinTo needs the profile as it was before the new width, hence the full copy.
  const Profile before = profile;
  profile.lanes[size_t(lane)].width = width;
  profile.alignPinTo(before);
}

int32_t addLaneBeside(Profile& profile, int32_t lane, bool right) {
  if (lane < 0 || lane >= int32_t(profile.lanes.size())) return -1;
  // Taken by value, because inserting into the lane vector would invalidate a reference to the
  // original.
  ProfileLane copy = profile.lanes[size_t(lane)];
  copy.lightsLeft = copy.lightsRight = copy.treesLeft = copy.treesRight = false;
  // Right of lane 2 the copy becomes lane 3. On its left the copy becomes lane 2 and the original
  // moves to 3.
  const int32_t at = right ? lane + 1 : lane;
  profile.insertLane(at, copy, MarkNone);
  return at;
}

int32_t deleteLaneAt(Profile& profile, int32_t lane) {
  const int32_t count = int32_t(profile.lanes.size());
  if (count <= 1 || lane < 0 || lane >= count) return -1;
  profile.removeLane(lane);
  // The lane that slides into the gap is selected, or the new last one: of four lanes, deleting 1
  // returns 1 and deleting 3 returns 2.
  return std::min(lane, count - 2);
}

void setLanesType(const LaneToolContext& context, const std::vector<ItemRef>& lanes, int32_t type) {
  editLanes(context, lanes, false, [type](Profile& p, int32_t lane) {
    p.lanes[size_t(lane)].type = type;
    p.lanes[size_t(lane)].height = laneType(type)->height;
  });
}

void setLanesWidth(const LaneToolContext& context, const std::vector<ItemRef>& lanes, float width,
                   bool fieldStep) {
  editLanes(context, lanes, fieldStep,
            [width](Profile& p, int32_t lane) { setLaneWidthPinned(p, lane, width); });
}

void setLanesHeight(const LaneToolContext& context, const std::vector<ItemRef>& lanes, float height,
                    bool fieldStep) {
  editLanes(context, lanes, fieldStep,
            [height](Profile& p, int32_t lane) { p.lanes[size_t(lane)].height = height; });
}

void setLanesSpeed(const LaneToolContext& context, const std::vector<ItemRef>& lanes, float kmh,
                   bool fieldStep) {
  editLanes(context, lanes, fieldStep,
            [kmh](Profile& p, int32_t lane) { p.lanes[size_t(lane)].speed = kmh; });
}

void setLanesMark(const LaneToolContext& context, const std::vector<ItemRef>& lanes, int32_t side,
                  int32_t mark) {
  editLanes(context, lanes, false, [side, mark](Profile& p, int32_t lane) {
    // Run before the write so that the marks cover the lanes' boundaries: the right side of lane 2
    // on a three-lane road is marks[3]. Neighbouring lanes share an entry, as the right of lane 1
    // is the left of lane 2.
    p.fitToLanes();
    p.marks[size_t(lane + side)] = mark;
  });
}

void setLanesControl(const LaneToolContext& context, const std::vector<ItemRef>& lanes,
                     int32_t control, bool on) {
  // The order of this table is the meaning of control, so it must stay in step with the numbering
  // in the header.
  bool ProfileLane::*const fields[] = {&ProfileLane::arrows,      &ProfileLane::stopLine,
                                       &ProfileLane::crosswalk,   &ProfileLane::lightsLeft,
                                       &ProfileLane::lightsRight, &ProfileLane::treesLeft,
                                       &ProfileLane::treesRight};
  // An unknown control returns before editLanes, so it takes no undo step.
  if (control < 0 || control >= int32_t(std::size(fields))) return;
  bool ProfileLane::*const field = fields[control];
  editLanes(context, lanes, false,
            [field, on](Profile& p, int32_t lane) { p.lanes[size_t(lane)].*field = on; });
}

void setLanesTurns(const LaneToolContext& context, const std::vector<ItemRef>& lanes,
                   uint8_t turns) {
  editLanes(context, lanes, false,
            [turns](Profile& p, int32_t lane) { p.lanes[size_t(lane)].turns = turns; });
}

void removeLineStretch(const LaneToolContext& context, uint32_t road, int32_t boundary, float s0,
                       float s1) {
  editRoadLanes(context, road, [boundary, s0, s1](Profile& p) {
    // The stretch is overwritten with the boundary's own mark, or with MarkNone when the boundary
    // has no entry.
    const int32_t own =
        boundary >= 0 && boundary < int32_t(p.marks.size()) ? p.marks[size_t(boundary)] : MarkNone;
    p.setMarkSpan(boundary, s0, s1, own);
  });
}

void clearLaneChanges(const LaneToolContext& context, uint32_t road) {
  editRoadLanes(context, road, [](Profile& p) { p.clearShape(); });
}

void addLaneNextTo(const LaneToolContext& context, uint32_t road, int32_t lane, bool right) {
  editRoadLanes(context, road, [&](Profile& p) {
    const int32_t added = addLaneBeside(p, lane, right);
    // A result of -1 means that nothing was inserted, and the selection stays where it was.
    if (added >= 0) context.selected = ItemRef{ItemLane, road, added};
  });
}

void deleteLaneOf(const LaneToolContext& context, uint32_t road, int32_t lane) {
  editRoadLanes(context, road, [&](Profile& p) {
    const int32_t next = deleteLaneAt(p, lane);
    if (next >= 0) context.selected = ItemRef{ItemLane, road, next};
  });
}

}  // namespace tarvane
