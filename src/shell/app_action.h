#pragma once

#include <cstdint>
#include <string>

#include "model/types.h"

namespace tarvane {

// A change of document or the end of the program, as the start screen, the
// quit shortcut, the close button and the Editor's requests ask for it.
enum AppActionType : int32_t {
  ActionNone = 0,
  ActionOpen = 1,
  ActionNewMap = 2,
  ActionNewProject = 3,
  ActionLeaveStart = 4,
  ActionRestore = 5,
  ActionDiscardRecovery = 6,
  ActionQuit = 7,
};

struct AppAction {
  int32_t type = ActionNone;
  // open: file or folder; new map: its file; new project: its folder; restore
  // and discard: the recovery map offered, empty for this run's own
  std::string path;
  std::string name;  // new project
  int32_t templateIndex = 0;
  int32_t seed = 1;
  vec2 size{1024.0f, 1024.0f};  // new map, metres along x and z
};

}  // namespace tarvane
