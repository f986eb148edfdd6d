#pragma once

// Every action of the editor under one name, for the command palette. The
// list is built afresh from the Editor's state whenever it is needed, so a
// command that cannot run now carries its reason instead of being left out.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvane {

class Editor;

struct EditorCommand {
  std::string category;        // "Tool", "File", "Export", ...
  std::string name;            // the text the palette matches
  std::string disabledReason;  // empty when it can run
  const char* shortcut = "";   // "Cmd" texts are shown through shortcutLabel
  int32_t icon = 37;           // a drawIcon kind
  int32_t picture = -1;        // a drawPictogram kind, -1 for none
  // Captures the Editor and any id or index it needs when the list is built.
  std::function<void()> action;
};

void addCommand(std::vector<EditorCommand>& list, const char* category, std::string name,
                std::function<void()> action, std::string disabledReason = {},
                const char* shortcut = "", int32_t icon = 37, int32_t picture = -1);

// The work of commands that only the interface can do (the system
// clipboard, the measure tool); the interface installs them. Without them
// the clipboard reads as empty and those commands do nothing.
struct CommandHooks {
  bool (*clipboardHasRoads)() = nullptr;
  void (*copyRoads)(Editor&) = nullptr;
  void (*pasteRoads)(Editor&) = nullptr;
  void (*toggleMeasure)(Editor&) = nullptr;
};
CommandHooks& commandHooks();

// At most this many one-click fixes are listed; longer messages are cut.
inline constexpr size_t kMaxFixCommands = 30;
inline constexpr size_t kFixMessageLength = 70;

// The name of a finding's fix command: label, ": ", the message cut to 70
// characters with "..." after a cut.
std::string fixCommandName(const std::string& label, const std::string& message);

}  // namespace tarvane
