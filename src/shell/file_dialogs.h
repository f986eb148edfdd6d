#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>

namespace tarvane {

// One file dialog running in the background, polled once a frame by its
// owner. At most one dialog at a time; the kind says what the chosen path
// is for and means what the owner wants it to mean.
struct DialogTask {
  std::future<std::string> future;  // the chosen path, empty when cancelled
  int32_t kind = 0;

  // Runs the dialog on its own thread. False, and the dialog dropped, while
  // an earlier one has not been polled.
  bool start(int32_t kind, std::function<std::string()> dialog);
  // True exactly once per dialog, when it has finished; never waits.
  bool poll(int32_t& kind, std::string& path);
};

// The system's dialogs (zenity on Linux, run without a shell). Each returns
// the chosen path, or empty when the user cancelled or the dialog failed.
std::string openFileDialog(const std::string& title, const std::string& folder);
std::string pickFolderDialog(const std::string& title, const std::string& folder);
// The extension (with its dot) is appended when the chosen name has another.
std::string saveFileDialog(const std::string& title, const std::string& folder,
                           const std::string& name, const std::string& extension);
std::string showFileDialog(bool save, bool pickFolder, const std::string& title,
                           const std::string& folder, const std::string& name,
                           const std::string& extension);

// zenity on PATH, a display, and none of TARVANE_NO_DIALOGS, TARVANE_HIDDEN
// and TARVANE_SCRIPT set.
bool nativeDialogsAvailable();

// Ends every dialog still on screen (at quit), so that no task waits for it.
void endOpenDialogs();

// The path with the extension appended unless its file name already ends
// in exactly that extension.
std::string withDefaultExtension(const std::string& path, const std::string& extension);

}  // namespace tarvane
