/*
 * Lets the user choose files and folders for the Editor without making it wait for the answer.
 * Each starter hands the one shared fileDialog a purpose number and a callable that shows the
 * dialog. pollFileDialog later collects the path and uses that number to decide what happens to
 * it. Without native dialogs, a starter only raises a request flag and starts nothing, so no path
 * from it comes through the poll.
 */
#include <filesystem>

#include "editor/documents.h"
#include "editor/editor.h"
#include "editor/snapshots.h"
#include "shell/file_dialogs.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace fs = std::filesystem;

// What the Editor's dialogs choose paths for.
enum EditorDialog : int32_t {
  // Numbering starts at 1 so that 0 matches no purpose; forgetMapDialog relies on this to make an
  // answer go nowhere.
  DialogOpenMap = 1,
  DialogOpenProject = 2,
  DialogSaveAs = 3,
  DialogExportTarget = 4,
  DialogImportOsm = 5,
  DialogImportOpenDrive = 6,
  DialogHeightmap = 7,
  DialogCompare = 8,
  DialogImportPresets = 9,
  DialogSharePresets = 10,
  DialogUnderlay = 11,
};

// Each dialog's callable owns copies of its strings: the task shares
// nothing with the Editor. A dialog still open drops the request.

void Editor::openMapDialog() {
  if (!nativeDialogsAvailable()) {
    openMapRequested = true;
    return;
  }
  // The local copy matters: naming mapsFolder inside the lambda would capture this and read the
  // Editor from the task.
  const std::string folder = mapsFolder;
  fileDialog.start(DialogOpenMap,
                   [folder] { return openFileDialog("Open a Tarvane map (.json)", folder); });
}

void Editor::openProjectDialog() {
  if (!nativeDialogsAvailable()) {
    openProjectRequest = true;
    return;
  }
  // Without an appConfig there are no user paths, so the dialog falls back to a folder under
  // resourceRoot.
  const std::string folder = appConfig ? appConfig->paths.projects : resourceRoot + "/projects";
  fileDialog.start(DialogOpenProject, [folder] {
    return pickFolderDialog("Choose a Tarvane project folder", folder);
  });
}

void Editor::saveAsDialog() {
  if (!nativeDialogsAvailable()) {
    saveMapRequested = true;
    return;
  }
  std::string folder = mapsFolder;
  std::string name = "Untitled map.json";
  // A document that has a path is offered its own folder and name: "maps/town.json" gives "maps"
  // and "town.json". One never saved keeps the two defaults above.
  if (!documentPath.empty()) {
    const fs::path p(documentPath);
    folder = p.parent_path().string();
    name = p.filename().string();
  }
  fileDialog.start(DialogSaveAs,
                   [folder, name] { return saveFileDialog("Save map as", folder, name, ".json"); });
}

void compareMapDialog(Editor& editor) {
  if (!nativeDialogsAvailable()) {
    editor.compareMapRequested = true;
    return;
  }
  const std::string folder = editor.mapsFolder;
  editor.fileDialog.start(DialogCompare, [folder] {
    return openFileDialog("Compare with a Tarvane map (.json)", folder);
  });
}

void underlayDialog(Editor& editor) {
  if (!nativeDialogsAvailable()) {
    editor.underlayPathRequested = true;
    return;
  }
  const std::string folder =
      editor.appConfig ? editor.appConfig->paths.documents : editor.resourceRoot;
  editor.fileDialog.start(DialogUnderlay, [folder] {
    return openFileDialog(
        "An image (GeoTIFF, PNG / JPEG + world file), an elevation model "
        "(GeoTIFF) or a point cloud (LAS)",
        folder);
  });
}

void startPresetImport(Editor& editor) {
  if (!nativeDialogsAvailable()) {
    editor.presetFiles.importRequested = true;
    return;
  }
  const std::string folder = editor.mapsFolder;
  editor.fileDialog.start(DialogImportPresets,
                          [folder] { return openFileDialog("Lane presets (.json)", folder); });
}

void startPresetShare(Editor& editor) {
  if (!nativeDialogsAvailable()) {
    editor.presetFiles.shareRequested = true;
    return;
  }
  const std::string folder = editor.mapsFolder;
  // sharePresetsDialog is called without an Editor object, so the folder is all the task needs.
  editor.fileDialog.start(DialogSharePresets,
                          [folder] { return Editor::sharePresetsDialog(folder); });
}

void Editor::importDialog(int32_t kind) {
  if (!nativeDialogsAvailable()) {
    importModal.requested = true;
    return;
  }
  // Any kind but the two map formats gets the heightmap title. The same number goes to start, so
  // it must be one that pollFileDialog handles.
  const char* title = kind == DialogImportOsm         ? "Choose an OpenStreetMap file (.osm)"
                      : kind == DialogImportOpenDrive ? "Choose an OpenDRIVE file (.xodr)"
                                                      : "Choose a heightmap (PNG or .r16)";
  const std::string folder = appConfig ? appConfig->paths.documents : resourceRoot;
  const std::string text = title;
  fileDialog.start(kind, [text, folder] { return openFileDialog(text, folder); });
}

void forgetMapDialog(Editor& editor) {
  switch (editor.fileDialog.kind) {
    case DialogSaveAs:
    case DialogExportTarget:
    case DialogHeightmap:
    case DialogCompare:
    case DialogUnderlay:
      // Only the purpose is cleared; the dialog itself is not closed here. OSM and OpenDRIVE
      // choices are left alone because they open as documents of their own.
      editor.fileDialog.kind = 0;
      break;
    default:
      break;
  }
}

// Once a frame: hands a chosen path to what the dialog was for.
void Editor::pollFileDialog() {
  int32_t kind = 0;
  std::string path;
  // An answer with an empty path ends here, so no case below has to check for one.
  if (!fileDialog.poll(kind, path) || path.empty()) return;
  switch (kind) {
    case DialogOpenMap:
    case DialogOpenProject:
    case DialogImportOsm:
    case DialogImportOpenDrive:
      // Through the shell, which asks about unsaved changes first.
      request = RequestOpen;
      // The kind is not passed on, so whoever takes the request must tell a map, a project and the
      // two import formats apart by the path.
      requestPath = path;
      break;
    case DialogSaveAs:
      saveMap(path);
      break;
    case DialogHeightmap:
      // Not imported yet: the modal asks for the range first.
      heightmapImport.path = path;
      heightmapImport.requested = true;
      break;
    case DialogCompare:
      compareWithFile(*this, path);
      break;
    case DialogUnderlay:
      addUnderlay(path);
      break;
    case DialogImportPresets:
      importPresets(path);
      break;
    case DialogSharePresets:
      savePresets(path);
      break;
    case DialogExportTarget:
      setExportPath(exportState, path);
      break;
    default:
      // The export panel takes its own
      // paths when they arrive.
      break;
  }
}

}  // namespace tarvane
