/*
 * Answers what the menu bar shows by reading the Editor afresh on each call; no state is kept here
 * and the Editor is never changed. Most functions test one or two fields, such as the mode, the
 * selection or the open document. The others build labels, pick the node for the Junction Editor,
 * or list a folder's map files from disk.
 */
#include "editor/menu_state.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "editor/editor.h"
#include "editor/project_panel.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace fs = std::filesystem;

bool openRecentShown(const Editor& editor) { return editor.appConfig != nullptr; }

bool openRecentEnabled(const Editor& editor) {
  return editor.appConfig && !editor.appConfig->settings.recent.empty();
}

// Both kinds of slash count as separators: a project at "/maps/town/" loses the closing one and
// reads "[project] town".
std::string recentLabel(const RecentEntry& entry) {
  // A folder written with a closing separator still shows its own name.
  std::string path = entry.path;
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  const size_t cut = path.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  return (entry.project ? "[project] " : "") + name;
}

bool saveAsksForPath(const Editor& editor) { return editor.documentPath.empty(); }

bool heightmapImportEnabled(const Editor& editor) { return editor.mode != ModeProject; }

bool undoEnabled(const Editor& editor) { return editor.undoStepCount() > 0; }

bool redoEnabled(const Editor& editor) { return editor.redoStepCount() > 0; }

bool deleteSelectionEnabled(const Editor& editor) {
  return editor.selected.kind != ItemNone || !editor.selection.empty();
}

bool themeEntriesShown(const Editor& editor) { return editor.appConfig != nullptr; }

bool viewEntriesEnabled(const Editor& editor) { return editor.mode != ModeProject; }

bool editModeTicked(const Editor& editor) { return editor.mode == ModeEdit; }

// The semantic look takes the tick away even while linework itself stays switched on.
bool lineworkTicked(const Editor& editor) { return editor.linework && !editor.semanticLook; }

bool mapMenuEnabled(const Editor& editor) { return editor.mode != ModeProject; }

bool checkMenuEnabled(const Editor& editor) { return editor.mode != ModeProject; }

std::string mapSummary(const Editor& editor) {
  const Terrain& t = editor.network.terrain;
  char size[64];
  // The extent counts the cells between samples, one fewer than the samples: 513 samples at 2 m
  // make 1024 m.
  std::snprintf(size, sizeof size, ": %.0f x %.0f m", double(float(t.resX - 1) * t.cell),
                double(float(t.resZ - 1) * t.cell));
  return editor.documentName() + size;
}

uint32_t junctionEditorCandidate(const Editor& editor) {
  // A selected node wins over the Traffic tool's choice, which counts only when it is exactly one
  // node.
  if (editor.selected.kind == ItemNode) return editor.selected.id;
  // The Traffic tool's one chosen intersection.
  return editor.traffic.nodes.size() == 1 ? editor.traffic.nodes.front() : 0;
}

bool junctionEditorEnabled(const Editor& editor) {
  const Node* node = editor.network.findNode(junctionEditorCandidate(editor));
  // A candidate that is not found, or is no junction, keeps the entry off.
  return node && node->isJunction(editor.network);
}

bool projectEntriesEnabled(const Editor& editor) { return projectOpen(editor); }

bool addOpenMapEnabled(const Editor& editor) {
  // No open map can belong to a project yet: projects hold no maps here.
  return projectOpen(editor) && editor.hasDocument && editor.activeMap < 0;
}

bool tourEnabled(const Editor& editor) { return editor.hasDocument; }

std::string menuBarTitle(const Editor& editor) {
  return editor.documentName() + (editor.dirty ? " *" : "");
}

const char* modeLabel(const Editor& editor) {
  // Any mode other than ModeView gets the edit label, ModeProject included.
  return editor.mode == ModeView ? "  VIEW MODE  " : "  EDIT MODE  ";
}

std::vector<std::string> listMapFiles(const std::string& folder) {
  std::vector<std::string> files;
  if (folder.empty()) return files;
  std::error_code ec;
  // The error code keeps this from throwing. A folder that cannot be opened sets it, the loop is
  // skipped and the list stays empty.
  fs::directory_iterator it(fs::path(folder), ec);
  const fs::directory_iterator end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    // The comparison is exact, so "town.JSON" is left out.
    if (p.extension().string() != ".json") continue;
    // A separate error code, so that one entry whose kind cannot be read does not end the whole
    // listing.
    std::error_code kindError;
    if (it->is_directory(kindError)) continue;
    files.push_back(p.string());
  }
  // A listing cut short shows what was read.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace tarvane
