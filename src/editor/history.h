#pragma once

#include <cstdint>
#include <string>

namespace tarvane {

// One undo step as the history lists it.
struct UndoEntry {
  double time = 0.0;  // wall-clock seconds
  std::string label;
  int32_t stamp = 0;  // the edit counter when the step was recorded
};

// A named copy of the open map.
struct Snapshot {
  std::string name;
  std::string path;
  std::string json;
  double time = 0.0;
};

}  // namespace tarvane
