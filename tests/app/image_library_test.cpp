// Which copy of stb the program's image reading and writing calls: libdraco,
// which assimp brings along, carries one of its own, which answers every
// stbi_* call when it comes first among the program's libraries.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "run_tarvane.h"

namespace tarvane {
namespace {

TEST(ImageLibrary, TheProgramBindsEveryStbCallToDebiansStb) {
  // The loader binds every symbol at start and names where each went.
  const ToolRun run = runTool({TARVANE_EXE, "--help-cli"}, {"LD_BIND_NOW=1", "LD_DEBUG=bindings"});
  ASSERT_NE(run.code, -1);
  const std::string program = std::string("file ") + TARVANE_EXE + " [";
  std::istringstream lines(run.err);
  int32_t bound = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(program) == std::string::npos || line.find("symbol `stbi") == std::string::npos)
      continue;
    ++bound;
    EXPECT_NE(line.find("/libstb.so"), std::string::npos) << line;
  }
  EXPECT_GT(bound, 0) << "the program calls stb's image reading and writing";
}

}  // namespace
}  // namespace tarvane
