/*
 * Names the boundary a road's cross-section is pinned by and shifts the section against the road's
 * line. The road edits ignore an unknown id before taking an undo step, then look the road up
 * again after it.
 */
#include "editor/editor.h"
#include "editor/inspector.h"
#include "model/enums.h"

namespace tarvane {

// Boundary i lies between lanes i - 1 and i: with three lanes, 2 names the second and third lane,
// and 3 is the right edge.
std::string boundaryName(const Profile& profile, int32_t index) {
  const int32_t count = int32_t(profile.lanes.size());
  if (index < 0) return "Middle of the cross-section";
  if (index == 0) return "Left edge";
  if (index >= count) return "Right edge";
  return "Line " + std::to_string(index) + ": " +
         laneType(profile.lanes[size_t(index - 1)].type)->name + " | " +
         laneType(profile.lanes[size_t(index)].type)->name;
}

void shiftPinnedTo(Profile& profile, float at) { profile.offset += at - profile.pinnedOffset(); }

void setRoadPin(Editor& editor, uint32_t road, int32_t pin) {
  if (!editor.network.findRoad(road)) return;
  editor.pushUndo();
  editor.network.findRoad(road)->profile.pin = pin;
  editor.dirty = true;
}

void shiftRoadPin(Editor& editor, uint32_t road, float at, bool fieldStep) {
  if (!editor.network.findRoad(road)) return;
  takeEditStep(editor, fieldStep);
  shiftPinnedTo(editor.network.findRoad(road)->profile, at);
  editor.markRoadDirty(road);
  editor.dirty = true;
}

void putRoadOnLine(Editor& editor, uint32_t road) {
  if (!editor.network.findRoad(road)) return;
  editor.pushUndo();
  shiftPinnedTo(editor.network.findRoad(road)->profile, 0.0f);
  editor.markRoadDirty(road);
  editor.dirty = true;
}

}  // namespace tarvane
