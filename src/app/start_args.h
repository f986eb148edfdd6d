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
  // The map or project to open, verbatim: the first argument that does not
  // begin with "-".
  std::string fileArgument;
  // The first argument that begins with "-" and is no command, except the
  // "-psn_" ones some launchers add: the run ends with a usage error.
  std::string unknownOption;
};

// The usage error of an unknown option, for standard error.
std::string unknownOptionMessage(const std::string& option);

StartArgs parseStartArgs(int argc, char** argv);

// A leftover autosave of a run that did not end cleanly becomes the
// recovery files ("autosave.json" to "recovered.json", the note likewise).
// Failures are ignored. Returns whether the map file was moved.
bool recoverAutosave(const UserPaths& paths);

}  // namespace tarvane
