#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/types.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace tarvane {

// The size of the program's window on its first start.
inline const vec2 kFirstWindow(1680.0f, 1020.0f);

// Runs the built program (TARVANE_EXE, set by the test target) with args.
inline ToolRun runTarvane(const std::vector<std::string>& args) {
  std::vector<std::string> all{TARVANE_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return runTool(all);
}

// One run of a command that must fail: `err` is the exact standard error, or
// its start when it ends in "…".
struct FailedRun {
  std::string input;
  std::string output;
  std::string err;
};

// Runs `command input output` from the working folder `work` for each case:
// exit 1, nothing on standard output, and no output file left behind.
inline void expectFailedRuns(const std::string& command, const std::string& work,
                             const std::vector<FailedRun>& runs) {
  for (const FailedRun& f : runs) {
    SCOPED_TRACE(f.input);
    const ToolRun r = runTarvane({command, f.input, f.output});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    const size_t cut = f.err.rfind("…");
    if (cut == std::string::npos)
      EXPECT_EQ(r.err, f.err);
    else
      EXPECT_EQ(r.err.rfind(f.err.substr(0, cut), 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(work) / f.output));
  }
}

// A windowed run of the program with its own user folder and no file
// dialogs. Anisotropic filtering is off unless env names it: the software
// renderer of the virtual display pays for it on the processor, more than
// for the rest of a frame, and only the reference picture looks at texture
// detail. An entry of env wins over the same variable set here.
inline ToolRun runWindowed(const std::string& home, const std::vector<std::string>& args,
                           std::vector<std::string> env) {
  env.push_back("TARVANE_HOME=" + home);
  env.push_back("TARVANE_NO_DIALOGS=1");
  env.push_back("TARVANE_ANISOTROPY=1");
  std::vector<std::string> command{TARVANE_EXE};
  command.insert(command.end(), args.begin(), args.end());
  return runTool(command, env);
}

// A test whose runs see a resource root and user folders of their own.
struct IsolatedFolders : ::testing::Test {
  TempFolder t;
  ScopedEnv root{"TARVANE_ROOT", t.folder("root")};
  ScopedEnv home{"HOME", t.folder("home")};
  ScopedEnv base{"TARVANE_HOME", t / "base"};
  ScopedEnv config{"XDG_CONFIG_HOME", t / "config"};
};

}  // namespace tarvane
