#pragma once

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in documents_dialogs.cpp.

// "Another map..." of the Compare window; without native dialogs a path modal.
void compareMapDialog(Editor& editor);
// The dialogs of "Import presets..." and "Share presets...".
void startPresetImport(Editor& editor);
void startPresetShare(Editor& editor);
// "Add from a file...": the open-file dialog, or without native dialogs a path modal.
void underlayDialog(Editor& editor);
// A dialog still open for the map that goes: its answer (a path to save,
// export or compare it to, an underlay or heightmap for it) goes nowhere.
// Maps and presets chosen to open still arrive.
void forgetMapDialog(Editor& editor);

}  // namespace tarvane
