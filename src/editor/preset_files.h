#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/profile.h"

namespace tarvane {

// The name the presets file dialogs offer.
inline constexpr const char* kPresetFileName = "lane-presets.json";

// The lane presets' file buttons. Without native dialogs each opens an
// in-app path modal on the interface's next pass. Kept across documents.
struct PresetFilesState {
  bool importRequested = false;
  bool shareRequested = false;
  char path[512] = {};
};

// Appends, in order, every profile of `from` whose lanes no profile of the
// library has yet (names and lane flags aside), so that duplicates inside
// `from` come in once; the count appended.
int32_t addNewPresets(std::vector<Profile>& library, const std::vector<Profile>& from);

class Editor;

// The in-app path modals standing in for the dialogs (ui/preset_files.cpp).
void uiPresetFileModals(Editor& editor);

}  // namespace tarvane
