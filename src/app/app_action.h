#pragma once

#include <cstdint>
#include <string>

namespace tarvane {

// A change of document or the end of the program, as the start screen, the
// quit shortcut, the close button and the Editor's requests ask for it.
enum AppActionType : int32_t {
  ActionNone = 0,
  ActionOpen = 1,
  ActionNewMap = 2,
  ActionNewProject = 3,
  ActionRestore = 4,
  ActionQuit = 7,
};

struct AppAction {
  int32_t type = ActionNone;
  std::string path;
};

}  // namespace tarvane
