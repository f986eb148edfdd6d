#include "editor/autosave.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <system_error>

#include "editor/editor.h"
#include "editor/history.h"
#include "editor/status_selection_modes.h"
#include "files/map_file.h"
#include "files/replace_file.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace fs = std::filesystem;

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool writeAutosave(std::shared_ptr<const Network> map, const std::string& mapFile,
                   const std::string& noteFile, const std::string& documentPath) {
  if (!map || !saveMapFile(*map, mapFile)) return false;
  return replaceFile(noteFile, documentPath + "\n");
}

// Once a frame: starts a background autosave of a dirty document about
// once a minute; never waits.
void Editor::autosaveTick() {
  if (!appConfig || !appConfig->settings.autosave || !dirty || !hasDocument) return;
  // One at a time; a deferred task counts as running.
  if (autosaveTask.valid() &&
      autosaveTask.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return;
  const double now = steadySeconds();
  // A drag or a draw leaves the map half-way.
  if (now - lastAutosaveTime < kAutosavePeriod || drag.active || roadDraw.drawing) return;
  lastAutosaveTime = now;
  // The copy shares the terrain arrays; an edit meanwhile copies before writing.
  auto copy = std::make_shared<const Network>(network);
  autosaveTask = std::async(std::launch::async, writeAutosave, std::move(copy),
                            appConfig->paths.autosaveFile(), appConfig->paths.autosaveNoteFile(),
                            documentPath);
}

// Waits for a running autosave and deletes the autosave files.
void Editor::removeAutosave() {
  if (!appConfig) return;
  // A running task must not write the files again afterwards.
  if (autosaveTask.valid()) {
    autosaveTask.wait();
    autosaveTask = {};
  }
  std::error_code ec;
  fs::remove(appConfig->paths.autosaveFile(), ec);
  fs::remove(appConfig->paths.autosaveNoteFile(), ec);
  lastAutosaveTime = steadySeconds();
}

// Puts the recovery map back under the document path it came from.
bool Editor::restoreRecovery(const std::string& mapPath, const std::string& savedDocumentPath) {
  Network recovered;
  std::string error;
  if (!loadMapFile(recovered, mapPath, &error)) {
    lastError = "The recovery file couldn't be read: " + error;
    return false;
  }
  std::error_code ec;
  if (!savedDocumentPath.empty() && fs::exists(savedDocumentPath, ec)) {
    // Back into the document's own setting, without a recent-list entry.
    restoringRecovery = true;
    const bool opened = openPath(savedDocumentPath);
    restoringRecovery = false;
    if (!opened) closeDocument();
  } else {
    closeDocument();
  }
  cancelRoadDraw();
  network = std::move(recovered);
  clearHistory(*this);
  geoCache.allDirty = true;
  geoCache.terrainDirty = true;
  geoCache.decalsDirty = true;
  documentPath = savedDocumentPath;
  dirty = true;
  hasDocument = true;
  if (mode == ModeProject) mode = ModeEdit;
  if (topView) planLevel = topLevel();
  frameSelection();
  setStatus(*this, "Restored unsaved changes - save to keep them", 8.0f);
  return true;
}

}  // namespace tarvane
