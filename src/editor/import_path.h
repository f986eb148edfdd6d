#pragma once

// The in-app "Import" modal, standing in for the file dialog where the
// desktop has none: the user types a path and its extension picks the import.

#include <cstdint>
#include <string>

namespace tarvane {

class Editor;

// The modal's request and the typed path. Kept across documents: an import
// makes a document of its own.
struct ImportPathState {
  bool requested = false;  // opens the modal on the next frame
  char path[512] = {};
};

// The Editor's dialog kind of the import a path names by its extension
// (any letter case): 5 OpenStreetMap (.osm), 6 OpenDRIVE (.xodr), 7 a
// heightmap (.png, .r16); 0 for anything else.
int32_t importKindOfPath(const std::string& path);

// Hands a typed path to its import as the file dialog's answer would; a
// path no import reads, or a heightmap without a map, says so on the status
// line and changes nothing. True when the import was started.
bool importTypedPath(Editor& editor, const std::string& path);

// Imports the heightmap the "Import heightmap" modal holds, with its options
// (the height range stored next to the file when sidecarRange), as one undo
// step; a failed read leaves the map, history and redo as they were and says
// why on the status line.
void importModalHeightmap(Editor& editor, bool sidecarRange);

}  // namespace tarvane
