#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/network.h"

namespace tarvane {

// One undo step as the history lists it.
struct UndoEntry {
  double time = 0.0;  // wall-clock seconds
  std::string label;
  int32_t stamp = 0;     // the edit counter when the step was recorded
  uint64_t touches = 0;  // Editor::mapTouches when the newest step's label was made
};

// What the newest undo step replaced: the redo history it emptied, the
// oldest step it pushed out and the dirty flag before it. Valid until the
// history changes again.
struct WithdrawnStep {
  bool valid = false;
  bool wasDirty = false;
  std::deque<Network> redoSnapshots;
  std::deque<std::unique_ptr<UndoEntry>> redoEntries;
  std::optional<Network> droppedSnapshot;                  // the oldest, past the limit
  std::vector<std::unique_ptr<UndoEntry>> droppedEntries;  // oldest first
};

// A named copy of the open map.
struct Snapshot {
  std::string name;
  std::string path;
  std::string json;
  double time = 0.0;
};

class Editor;

// Free functions of the Editor, defined in undo_history.cpp.

// The label of redoEntries[index], made from the two maps the redo list
// holds when first shown; empty for no such entry.
std::string redoEntryLabel(Editor& editor, size_t index);
// A new document starts with no history and nothing selected.
void clearHistory(Editor& editor);
// An edit's undo step, unless it comes from a drag, slider or typed field,
// whose one step was taken when the field became active (fieldStep).
void takeEditStep(Editor& editor, bool fieldStep);
// Takes back the newest step when nothing moved the history since it was
// taken (historyMoves is still movesAfterStep) and the map is as it was
// then: a field left without a change leaves no step. True when it went.
bool dropStepIfNothingChanged(Editor& editor, uint64_t movesAfterStep);

}  // namespace tarvane
