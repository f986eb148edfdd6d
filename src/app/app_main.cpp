#include "app/app_main.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/cli_commands.h"
#include "app/user_paths.h"
#include "app/windowless.h"

namespace tarvane {

namespace fs = std::filesystem;

std::string executableFolder;

namespace {

// The running executable through /proc; the program name of the argument
// vector when that is unavailable.
std::string findExecutableFolder(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) exe = fs::path(argv0 ? argv0 : "");
  return exe.parent_path().string();
}

}  // namespace

int appMain(int argc, char** argv) {
  executableFolder = findExecutableFolder(argc > 0 ? argv[0] : nullptr);

  // Windowless commands: no window, log file, crash hook or settings on this path.
  if (argc >= 2) {
    if (const CliCommand* c = findCliCommand(argv[1])) {
      if (c->group == CliGroup::Windowless) return runWindowlessCommand(argc, argv, resourceRoot());
      return c->run(argc, argv);
    }
  }

  // The windowed start-up ("--self-test", or a map or project to open) is built
  // in a later step.
  std::fprintf(stderr, "tarvane: the editor window is not available yet in this build\n");
  return 1;
}

}  // namespace tarvane
