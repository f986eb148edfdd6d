/*
 * Edits a lane profile: a row of lanes plus one line mark for each boundary, so n lanes use marks
 * 0 to n. The functions without an Editor change just the profile they are given; those with one
 * handle the undo step and, for a dragged road boundary, the dirty flags around them. Edits that
 * add, remove or reorder lanes call fitToLanes afterwards, and the line functions call it first,
 * because they then write the marks by boundary index.
 */
#include "editor/profile_editor.h"

#include <algorithm>
#include <utility>

#include "editor/editor.h"
#include "model/enums.h"

namespace tarvane {

int32_t clampProfileLane(const Profile& profile, int32_t lane) {
  return std::clamp(lane, 0, std::max(int32_t(profile.lanes.size()) - 1, 0));
}

void dragProfileBoundary(Profile& profile, int32_t b, float d, bool alone) {
  const int32_t n = int32_t(profile.lanes.size());
  // Boundary 0 has no lane on its left to resize, so dragging it does nothing.
  if (b < 1 || b > n) return;
  ProfileLane& left = profile.lanes[size_t(b - 1)];
  if (b == n || alone) {
    left.width = std::clamp(left.width + d, kProfileMinLane, kProfileMaxLane);
    return;
  }
  ProfileLane& right = profile.lanes[size_t(b)];
  // With lanes of 3 m and 2 m the boundary may move from -2.8 to +1.8 m. Including 0 in both
  // limits keeps lo <= hi and stops a lane already under the minimum from being widened by a drag
  // the other way.
  const float lo = std::min(0.0f, kProfileMinLane - left.width);
  const float hi = std::max(0.0f, right.width - kProfileMinLane);
  const float delta = std::clamp(d, lo, hi);
  left.width += delta;
  right.width -= delta;
}

void setProfileLaneType(Profile& profile, int32_t lane, int32_t type) {
  if (lane < 0 || lane >= int32_t(profile.lanes.size())) return;
  ProfileLane& l = profile.lanes[size_t(lane)];
  const LaneType* row = laneType(type);
  l.type = std::clamp(type, 0, kLaneTypeCount - 1);
  l.height = row->height;
  if (!row->traffic && l.type != LaneParking) l.dir = 0;
}

void addProfileLane(Profile& profile, int32_t& lane, bool right) {
  if (profile.lanes.empty()) return;
  lane = clampProfileLane(profile, lane);
  // Taken by value, because inserting into the lanes can shift or move the element it came from.
  const ProfileLane copy = profile.lanes[size_t(lane)];
  // Inserting on the left uses the lane's own index and pushes the original one place right: from
  // lane 2, left gives a new lane 2 and right a new lane 3.
  const int32_t at = right ? lane + 1 : lane;
  profile.insertLane(at, copy, MarkNone);
  profile.fitToLanes();
  lane = at;
}

void moveProfileLane(Profile& profile, int32_t& lane, int32_t step) {
  const int32_t other = lane + step;
  if (lane < 0 || lane >= int32_t(profile.lanes.size()) || other < 0 ||
      other >= int32_t(profile.lanes.size()))
    return;
  std::swap(profile.lanes[size_t(lane)], profile.lanes[size_t(other)]);
  profile.fitToLanes();
  lane = other;
}

bool deleteProfileLane(Profile& profile, int32_t& lane) {
  if (profile.lanes.size() < 2) return false;
  lane = clampProfileLane(profile, lane);
  profile.removeLane(lane);
  profile.fitToLanes();
  // The selection goes to the lane on the left of the deleted one, or stays at 0 when the first
  // lane went.
  lane = std::max(lane - 1, 0);
  return true;
}

void clearProfileLines(Profile& profile) {
  profile.fitToLanes();
  std::fill(profile.marks.begin(), profile.marks.end(), int32_t(MarkNone));
}

void autoProfileLines(Profile& profile) {
  profile.fitToLanes();
  const int32_t n = int32_t(profile.lanes.size());
  for (int32_t b = 0; b <= n; ++b) {
    int32_t mark = MarkNone;
    if (b > 0 && b < n) {
      const ProfileLane& l = profile.lanes[size_t(b - 1)];
      const ProfileLane& r = profile.lanes[size_t(b)];
      const bool lt = l.hasTraffic();
      const bool rt = r.hasTraffic();
      // Height is tested before traffic, so a raised lane gets no line even when both sides carry
      // traffic.
      if (l.height > 0.01f || r.height > 0.01f)
        mark = MarkNone;
      else if (lt != rt)
        mark = MarkSolidWhite;
      else if (!lt)
        mark = MarkNone;
      else if (l.dir == r.dir || l.dir == 0 || r.dir == 0)
        mark = MarkDashedWhite;
      else
        mark = MarkDoubleYellow;
    }
    profile.marks[size_t(b)] = mark;
  }
}

void dragRoadBoundary(Editor& editor, uint32_t road, int32_t b, float d, bool alone,
                      bool fieldStep) {
  // Checked before takeEditStep, so a missing road records no undo step.
  if (!editor.network.findRoad(road)) return;
  takeEditStep(editor, fieldStep);
  Profile& profile = editor.network.findRoad(road)->profile;
  // alignPinTo compares against the widths before the drag, so this copy must precede the first
  // change.
  const Profile before = profile;
  dragProfileBoundary(profile, b, d, alone);
  profile.fitToLanes();
  profile.alignPinTo(before);
  editor.markRoadDirty(road);
  editor.dirty = true;
}

void recordProfileStep(Editor& editor, bool roadMode) {
  if (roadMode) editor.pushUndo();
}

bool applyProfileButton(Editor& editor, Profile& profile, int32_t& lane, ProfileButton button,
                        bool roadMode) {
  const int32_t count = int32_t(profile.lanes.size());
  if ((button == ProfileButton::MoveLeft && lane <= 0) ||
      (button == ProfileButton::MoveRight && lane + 1 >= count) ||
      (button == ProfileButton::Delete && count < 2))
    return false;
  recordProfileStep(editor, roadMode);
  switch (button) {
    case ProfileButton::AddLeft:
    case ProfileButton::AddRight:
      addProfileLane(profile, lane, button == ProfileButton::AddRight);
      break;
    case ProfileButton::MoveLeft:
    case ProfileButton::MoveRight:
      moveProfileLane(profile, lane, button == ProfileButton::MoveRight ? 1 : -1);
      break;
    case ProfileButton::Delete:
      deleteProfileLane(profile, lane);
      break;
    case ProfileButton::ClearLines:
      clearProfileLines(profile);
      break;
    case ProfileButton::AutoLines:
      autoProfileLines(profile);
      break;
  }
  return true;
}

void chooseProfileLaneType(Editor& editor, Profile& profile, int32_t lane, int32_t type,
                           bool roadMode) {
  recordProfileStep(editor, roadMode);
  setProfileLaneType(profile, lane, type);
}

void chooseProfileLine(Editor& editor, Profile& profile, int32_t boundary, int32_t mark,
                       bool roadMode) {
  recordProfileStep(editor, roadMode);
  profile.marks[size_t(boundary)] = mark;
}

}  // namespace tarvane
