// Lane presets travelling between maps as files: a presets file is a map
// document whose library holds them, so any map file can be imported.
#include "editor/preset_files.h"

#include <filesystem>
#include <string>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "files/map_file.h"

namespace tarvane {

namespace {

std::string presetsFileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

int32_t addNewPresets(std::vector<Profile>& library, const std::vector<Profile>& from) {
  int32_t added = 0;
  for (const Profile& preset : from) {
    bool known = false;
    for (const Profile& have : library)
      if (have.sameLanes(preset)) {
        known = true;
        break;
      }
    if (known) continue;
    library.push_back(preset);
    ++added;
  }
  return added;
}

// Adds the file's presets the library lacks; no undo step.
void Editor::importPresets(const std::string& path) {
  Network file;
  std::string error;
  if (!loadMapFile(file, path, &error)) {
    setStatus(*this, "Cannot read presets: " + error, 5.0f);
    return;
  }
  const int32_t added = addNewPresets(network.library, file.library);
  // No undo step, as for the preset list's own edits; the map counts as
  // changed even when nothing came in.
  dirty = true;
  setStatus(*this, std::to_string(added) + " preset(s) added from " + presetsFileName(path), 4.0f);
}

// Writes the library (the draw profile when it is empty) as a presets file.
void Editor::savePresets(const std::string& path) {
  Network presets;
  presets.library = network.library;
  // A map without presets still shares the lanes it draws with.
  if (presets.library.empty()) presets.library.push_back(drawProfile());
  std::string error;
  if (saveMapFile(presets, path, &error))
    setStatus(*this, "Presets saved to " + presetsFileName(path), 4.0f);
  else
    setStatus(*this, "Presets not saved: " + error, 4.0f);
}

std::string Editor::sharePresetsDialog(const std::string& folder) {
  return saveFileDialog("Save the lane presets", folder, kPresetFileName, ".json");
}

}  // namespace tarvane
