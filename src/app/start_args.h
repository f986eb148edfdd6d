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

// The autosave files belong to the run that owns the user's session: its
// start turns a leftover autosave into the recovery files. A run started
// beside it keeps its autosave in a folder of its own (shell/autosave_folders.h),
// so that it neither offers nor overwrites the other run's files. Every
// start also turns the autosave of each such run that has ended into
// recovery files in that run's folder, and never touches a running one's.
// Returns whether recovery files were made.
bool takeAutosaveFiles(UserPaths& paths, bool ownsSession, long processId);

}  // namespace tarvane
