#pragma once

#include <string>
#include <vector>

#include "support/run_tool.h"

namespace tarvane {

// Runs the built program (TARVANE_EXE, set by the test target) with args.
inline ToolRun runTarvane(const std::vector<std::string>& args) {
  std::vector<std::string> all{TARVANE_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return runTool(all);
}

}  // namespace tarvane
