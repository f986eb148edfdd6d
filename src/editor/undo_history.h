#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in undo_history.cpp.

// The label of redoEntries[index], made from the two maps the redo list
// holds when first shown; empty for no such entry.
std::string redoEntryLabel(Editor& editor, size_t index);
// A new document starts with no history and nothing selected.
void clearHistory(Editor& editor);
// Takes back the newest step when nothing moved the history since it was
// taken (historyMoves is still movesAfterStep) and the map is as it was
// then: a field left without a change leaves no step. True when it went.
bool dropStepIfNothingChanged(Editor& editor, uint64_t movesAfterStep);

}  // namespace tarvane
