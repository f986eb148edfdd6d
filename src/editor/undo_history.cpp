#include <algorithm>

#include "editor/country_change.h"
#include "editor/editor.h"
#include "editor/editor_picking.h"
#include "editor/history.h"
#include "editor/road_draw.h"
#include "shell/settings.h"

namespace tarvane {

namespace {

constexpr size_t kUndoLimit = 200;

// Appends a fresh entry and trims the entries to the snapshot count; what
// it removes goes to keep when given, so the step can be taken back.
void appendEntry(Editor& editor, WithdrawnStep* keep) {
  auto entry = std::make_unique<UndoEntry>();
  entry->time = nowSeconds();
  entry->stamp = -1;
  // The step that was newest is labelled again from its two kept maps: a
  // label made against the open map may predate its last change.
  if (!editor.undoEntries.empty()) editor.undoEntries.back()->label.clear();
  editor.undoEntries.push_back(std::move(entry));
  while (editor.undoEntries.size() > editor.undoSnapshots.size()) {
    if (keep) keep->droppedEntries.push_back(std::move(editor.undoEntries.front()));
    editor.undoEntries.pop_front();
  }
  if (keep) keep->redoEntries = std::move(editor.redoEntries);
  editor.redoEntries.clear();
}

// The open map without the half-drawn road and its moving end: no step
// holds them.
Network mapWithoutRunningDraw(const Editor& editor) {
  const RoadDrawState& draw = editor.roadDraw;
  Network copy = editor.network;
  if (draw.drawing) {
    std::erase_if(copy.roads, [&](const Road& r) { return r.id == draw.drawRoad; });
    std::erase_if(copy.nodes, [&](const Node& n) { return n.id == draw.drawEndNode; });
    copy.roadEndsChanged();
  }
  return copy;
}

void mapReplaced(GeoCache& cache) {
  cache.allDirty = true;
  cache.terrainDirty = true;
  cache.decalsDirty = true;
}

}  // namespace

// Before every edit: a copy of the map (without a half-drawn road).
void Editor::pushUndo() {
  ++historyMoves;
  WithdrawnStep step;
  step.valid = true;
  step.wasDirty = dirty;
  undoSnapshots.push_back(mapWithoutRunningDraw(*this));
  if (undoSnapshots.size() > kUndoLimit) {
    step.droppedSnapshot = std::move(undoSnapshots.front());
    undoSnapshots.pop_front();
  }
  step.redoSnapshots = std::move(redoSnapshots);
  redoSnapshots.clear();
  appendEntry(*this, &step);
  dirty = true;
  withdrawn = std::move(step);
}

void Editor::pushUndoEntry() { appendEntry(*this, nullptr); }

// Takes back the last pushUndo exactly, for an edit that did not happen.
void Editor::dropLastUndo() {
  if (undoSnapshots.empty()) return;
  ++historyMoves;
  undoSnapshots.pop_back();
  if (!withdrawn.valid) {
    while (undoEntries.size() > undoSnapshots.size()) undoEntries.pop_back();
    return;
  }
  if (!undoEntries.empty()) undoEntries.pop_back();
  for (auto it = withdrawn.droppedEntries.rbegin(); it != withdrawn.droppedEntries.rend(); ++it)
    undoEntries.push_front(std::move(*it));
  if (withdrawn.droppedSnapshot) undoSnapshots.push_front(std::move(*withdrawn.droppedSnapshot));
  redoSnapshots = std::move(withdrawn.redoSnapshots);
  redoEntries = std::move(withdrawn.redoEntries);
  dirty = withdrawn.wasDirty;
  withdrawn = WithdrawnStep{};
}

void clearHistory(Editor& editor) {
  ++editor.historyMoves;
  editor.undoSnapshots.clear();
  editor.redoSnapshots.clear();
  editor.undoEntries.clear();
  editor.redoEntries.clear();
  editor.withdrawn = WithdrawnStep{};
  editor.selected = ItemRef{};
  editor.selection.clear();
  // Snapshots held in memory belong to the map that goes; list afresh.
  editor.snapshots.clear();
  editor.snapshotListPath = std::string(1, '\x01');
}

std::string Editor::undoEntryLabel(size_t index) {
  if (index >= undoSnapshots.size() || index >= undoEntries.size()) return {};
  UndoEntry& entry = *undoEntries[index];
  const bool newest = index + 1 == undoSnapshots.size();
  const bool current = entry.stamp == editCounter && entry.touches == mapTouches;
  if (!entry.label.empty() && (!newest || current)) return entry.label;
  if (newest && roadDraw.drawing)
    entry.label = compareMaps(undoSnapshots[index], mapWithoutRunningDraw(*this)).summary();
  else
    entry.label =
        compareMaps(undoSnapshots[index], newest ? network : undoSnapshots[index + 1]).summary();
  entry.stamp = newest ? editCounter : -1;
  entry.touches = mapTouches;
  return entry.label;
}

void takeEditStep(Editor& editor, bool fieldStep) {
  ++editor.mapTouches;
  if (!fieldStep) editor.pushUndo();
}

namespace {

// The map comparison leaves the underlays and routes out, but a field that
// placed an underlay or renamed a route changed the map all the same.
bool sameUnderlaysAndRoutes(const Network& a, const Network& b) {
  const auto sameUnderlay = [](const Underlay& x, const Underlay& y) {
    return x.kind == y.kind && x.name == y.name && x.path == y.path && x.visible == y.visible &&
           x.opacity == y.opacity && x.affine == y.affine && x.pointSize == y.pointSize &&
           x.colourBy == y.colourBy && x.heightOffset == y.heightOffset;
  };
  const auto sameRoute = [](const Route& x, const Route& y) {
    return x.name == y.name && x.points == y.points;
  };
  return std::equal(a.underlays.begin(), a.underlays.end(), b.underlays.begin(), b.underlays.end(),
                    sameUnderlay) &&
         std::equal(a.routes.begin(), a.routes.end(), b.routes.begin(), b.routes.end(), sameRoute);
}

}  // namespace

bool dropStepIfNothingChanged(Editor& editor, uint64_t movesAfterStep) {
  if (editor.historyMoves != movesAfterStep || editor.undoSnapshots.empty()) return false;
  if (!sameUnderlaysAndRoutes(editor.undoSnapshots.back(), editor.network)) return false;
  const MapDiff diff = compareMaps(editor.undoSnapshots.back(), editor.network);
  if (!diff.changes.empty() || diff.terrainDiffers || diff.waterDiffers || diff.settingsDiffer)
    return false;
  editor.dropLastUndo();
  return true;
}

std::string redoEntryLabel(Editor& editor, size_t index) {
  if (index >= editor.redoEntries.size() ||
      editor.redoEntries.size() != editor.redoSnapshots.size())
    return {};
  UndoEntry& entry = *editor.redoEntries[index];
  if (entry.label.empty()) {
    // The step led from the map the next redo holds (or the open map) to this one's.
    const Network& before =
        index + 1 == editor.redoSnapshots.size() ? editor.network : editor.redoSnapshots[index + 1];
    entry.label = compareMaps(before, editor.redoSnapshots[index]).summary();
  }
  return entry.label;
}

void Editor::undo() {
  endDrive();
  // A draw with no road finished yet is the step to take back.
  const bool drawTakenBack = cancelRoadDrawStep(*this);
  withdrawn = WithdrawnStep{};
  drag = DragState{};
  if (drawTakenBack || undoSnapshots.empty()) return;
  ++historyMoves;
  if (!undoEntries.empty()) {
    // Made again from the two maps the redo list holds when it is shown: a
    // label made while the step was newest may predate its last change.
    undoEntries.back()->label.clear();
    redoEntries.push_back(std::move(undoEntries.back()));
    undoEntries.pop_back();
  }
  const std::string country = network.country;
  redoSnapshots.push_back(network);
  network = std::move(undoSnapshots.back());
  undoSnapshots.pop_back();
  followCountryAfterHistory(*this, country);
  mapReplaced(geoCache);
  validateSelection();
  // The program may have lost the preview's stage: start it again.
  junctionEditor.previewReady = false;
  dirty = true;
}

void Editor::redo() {
  endDrive();
  // A draw with no road finished yet gives back the redo steps it emptied.
  cancelRoadDrawStep(*this);
  withdrawn = WithdrawnStep{};
  drag = DragState{};
  if (redoSnapshots.empty()) return;
  ++historyMoves;
  const std::string country = network.country;
  undoSnapshots.push_back(network);
  network = std::move(redoSnapshots.back());
  redoSnapshots.pop_back();
  followCountryAfterHistory(*this, country);
  if (!redoEntries.empty()) {
    undoEntries.push_back(std::move(redoEntries.back()));
    redoEntries.pop_back();
    undoEntries.back()->stamp = -2;
  }
  mapReplaced(geoCache);
  validateSelection();
  // The program may have lost the preview's stage: start it again.
  junctionEditor.previewReady = false;
  dirty = true;
}

// ---- What the selection and the drive give the history ----

// Drops selected items that no longer exist.
void Editor::validateSelection() {
  tarvane::validateSelection(network, selectionRefs(*this), laneSelection);
}

}  // namespace tarvane
