#pragma once

// What the menu bar shows, as plain functions of the Editor: which entries
// are shown, enabled and ticked, and the texts it writes. The windowed menu
// bar draws from these, so they test without an interface.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

class Editor;
struct RecentEntry;

// File.
bool openRecentShown(const Editor& editor);
bool openRecentEnabled(const Editor& editor);
// "[project] " before a project's name, then the path's last element.
std::string recentLabel(const RecentEntry& entry);
// "Save" asks for a path when the map was never saved.
bool saveAsksForPath(const Editor& editor);
bool heightmapImportEnabled(const Editor& editor);

// Edit.
bool undoEnabled(const Editor& editor);
bool redoEnabled(const Editor& editor);
bool deleteSelectionEnabled(const Editor& editor);

// View: the theme entries need the shell's settings; the view entries are
// off in the Project mode.
bool themeEntriesShown(const Editor& editor);
bool viewEntriesEnabled(const Editor& editor);
bool editModeTicked(const Editor& editor);
bool lineworkTicked(const Editor& editor);

// Map and Check.
bool mapMenuEnabled(const Editor& editor);
bool checkMenuEnabled(const Editor& editor);
// "<name>: <w> x <d> m" with the terrain's extent.
std::string mapSummary(const Editor& editor);
// The node the Junction Editor would open on; 0 when none.
uint32_t junctionEditorCandidate(const Editor& editor);
bool junctionEditorEnabled(const Editor& editor);

// Project and Help.
bool projectEntriesEnabled(const Editor& editor);
bool addOpenMapEnabled(const Editor& editor);
bool tourEnabled(const Editor& editor);

// The right end of the bar: the document's name with " *" while edited,
// and the mode.
std::string menuBarTitle(const Editor& editor);
const char* modeLabel(const Editor& editor);

// The map files of a folder for the in-app "Open map" modal: the entries
// whose extension is exactly ".json", in path order. Empty when the folder
// is missing or cannot be listed.
std::vector<std::string> listMapFiles(const std::string& folder);

}  // namespace tarvane
