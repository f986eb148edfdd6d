#include "app/start_args.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "shell/autosave_folders.h"

namespace tarvane {

namespace fs = std::filesystem;

StartArgs parseStartArgs(int argc, char** argv) {
  StartArgs args;
  if (argc >= 2 && std::strcmp(argv[1], "--self-test") == 0) {
    args.selfTest = true;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--auto") == 0) {
        args.selfTestOptions.autoRun = true;
      } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
        args.selfTestOptions.outPath = argv[++i];
      }
    }
    return args;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-psn_", 5) == 0) continue;
    if (argv[i][0] == '-') {
      // A mistyped command is not a file to look for.
      if (args.unknownOption.empty()) args.unknownOption = argv[i];
    } else if (args.fileArgument.empty()) {
      args.fileArgument = argv[i];
    }
  }
  return args;
}

std::string unknownOptionMessage(const std::string& option) {
  return "unknown option " + option + "; tarvane --help-cli lists the commands";
}

bool recoverAutosave(const UserPaths& paths) {
  std::error_code ec;
  if (!fs::exists(paths.autosaveFile(), ec)) return false;
  fs::rename(paths.autosaveFile(), paths.recoveredMapFile(), ec);
  const bool moved = !ec;
  std::error_code noteError;  // a missing note is no error
  fs::rename(paths.autosaveNoteFile(), paths.recoveredNoteFile(), noteError);
  return moved;
}

bool takeAutosaveFiles(UserPaths& paths, bool ownsSession, long processId) {
  bool made = ownsSession ? recoverAutosave(paths) : false;
  if (!ownsSession) takeInstanceFolder(paths, processId);
  // The runs beside an owner that have ended since: their autosaves are
  // offered too, and what they left without one goes.
  for (const std::string& folder : closedInstanceFolders(paths)) {
    UserPaths closed;
    closed.autosave = folder;
    made = recoverAutosave(closed) || made;
    removeEmptyInstanceFolder(folder);
  }
  return made;
}

}  // namespace tarvane
