/*
 * Turns a typed path into an import, chosen by its extension alone without opening the file. Road
 * map files become an open request for the shell, while a heightmap is only noted for its modal,
 * since it goes onto the open map. Once the modal is confirmed, the heightmap is read into the
 * network under one undo step.
 */
#include "editor/import_path.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "import/heightmap_import.h"

namespace tarvane {

namespace {

constexpr float kRefusedSeconds = 5.0f;
constexpr float kHeightmapStatusSeconds = 5.0f;

}  // namespace

int32_t importKindOfPath(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes of a non-ASCII extension can be where char is signed.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (ext == ".osm") return 5;
  if (ext == ".xodr") return 6;
  if (ext == ".png" || ext == ".r16") return 7;
  return 0;
}

bool importTypedPath(Editor& editor, const std::string& path) {
  const int32_t kind = importKindOfPath(path);
  if (kind == 0) {
    setStatus(editor,
              "Can't import \"" + path +
                  "\": choose an OpenStreetMap (.osm), OpenDRIVE (.xodr) or heightmap "
                  "(PNG or .r16) file",
              kRefusedSeconds);
    return false;
  }
  if (kind == 7) {
    if (!editor.hasDocument || editor.mode == ModeProject) {
      setStatus(editor, "Open a map first: a heightmap is imported onto the open map",
                kRefusedSeconds);
      return false;
    }
    // Not imported yet: the heightmap modal asks for the range first.
    editor.heightmapImport.path = path;
    editor.heightmapImport.requested = true;
    return true;
  }
  // Through the shell, which asks about unsaved changes first.
  editor.request = RequestOpen;
  editor.requestPath = path;
  return true;
}

void importModalHeightmap(Editor& editor, bool sidecarRange) {
  // Taken before the import because that writes straight into the network.
  editor.pushUndo();
  HeightmapImportOptions options = editor.heightmapImport.options;
  options.useSidecarRange = sidecarRange;
  std::string error;
  if (importHeightmap(editor.network, editor.heightmapImport.path, options, &error)) {
    editor.geoCache.allDirty = true;
    editor.geoCache.terrainDirty = true;
    // The top view's level was taken from the old terrain, so it is worked out again for the new
    // heights.
    if (editor.topView) editor.planLevel = editor.topLevel();
    setStatus(editor, "Heightmap imported", kHeightmapStatusSeconds);
  } else {
    // The map is untouched: the step is withdrawn, history and redo as before.
    editor.dropLastUndo();
    setStatus(editor, "Heightmap import failed: " + error, kHeightmapStatusSeconds);
  }
}

}  // namespace tarvane
