#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shell/app_action.h"

namespace tarvane {

class Editor;

// The action held for the "Unsaved changes" prompt. The shell keeps one.
struct HeldAction {
  bool promptOpen = false;           // the prompt shows; quits are ignored meanwhile
  bool promptOpenRequested = false;  // open the popup at its next drawing
  AppAction pendingAction;
};

// The shell's single held action.
HeldAction& heldAction();

// Entry point of every action: opening the open document only returns to
// the editor; an open, new map, new project, restore or quit waits for the
// prompt while the open document has unsaved changes; anything else goes to
// apply at once.
void postAppAction(Editor& editor, HeldAction& held, const AppAction& action, bool& showStart,
                   const std::function<void(const AppAction&)>& apply);

// A quit from the window's close button or the quit shortcut: posted unless
// the prompt already shows.
void postQuit(Editor& editor, HeldAction& held, bool& showStart,
              const std::function<void(const AppAction&)>& apply);

// The Editor's part of carrying an action out (types 1 to 6). False when it
// failed; the Editor's lastError then says why. A failed open keeps the open
// document and the screen it came from (in the editor the status line says
// why). Quitting, the start screen's rescan and the toast are the shell's.
bool applyDocumentAction(Editor& editor, const AppAction& action, bool& showStart);

enum PromptChoice : int32_t { PromptNone, PromptDontSave, PromptCancel, PromptSave };

// Carries out a choice of the prompt. Returns the held action when it is to
// be applied now, else an action of type 0; a failed save leaves its message
// in error and drops the action. "Don't save" closes the document before
// any action but an open, which replaces it only when it succeeds. The
// prompt closes on every choice but none.
AppAction resolvePrompt(Editor& editor, HeldAction& held, PromptChoice choice, std::string& error);

// The file name and stem of a path, by this platform's rules.
std::string pathFileName(const std::string& path);
std::string pathStem(const std::string& path);

// Resets every per-document record of the tools and panels.
void resetDocumentRecords(Editor& editor);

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
