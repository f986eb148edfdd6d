#pragma once

#include <string>

#include "shell/user_paths.h"

namespace tarvane {

// The two options of the system self-test.
struct SelfTestOptions {
  bool autoRun = false;  // "--auto"
  std::string outPath;   // "--out <file>"
};

// What the command line asks of a windowed run.
struct StartArgs {
  bool selfTest = false;
  SelfTestOptions selfTestOptions;
  // The map or project to open, verbatim; any argument that is not a
  // windowless command counts, except the "-psn_" ones some launchers add.
  std::string fileArgument;
};

StartArgs parseStartArgs(int argc, char** argv);

// A leftover autosave of a run that did not end cleanly becomes the
// recovery files ("autosave.json" to "recovered.json", the note likewise).
// Failures are ignored. Returns whether the map file was moved.
bool recoverAutosave(const UserPaths& paths);

}  // namespace tarvane
