#include "app/app_main.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/cli_commands.h"
#include "app/windowless.h"
#include "diag/diagnostics.h"
#include "render/asset_catalog.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace fs = std::filesystem;

namespace {

WindowedEntry windowedEntry = nullptr;

// The running executable through /proc; the program name of the argument
// vector when that is unavailable.
std::string findExecutableFolder(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) exe = fs::path(argv0 ? argv0 : "");
  return exe.parent_path().string();
}

}  // namespace

void installWindowedEntry(WindowedEntry entry) { windowedEntry = entry; }

int appMain(int argc, char** argv) {
  // Past a file-size limit (ulimit -f) a write then fails with EFBIG, which
  // the writers report and clean up after, instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  executableFolder = findExecutableFolder(argc > 0 ? argv[0] : nullptr);

  // Windowless commands: no window, log file, crash hook or settings on this path.
  if (argc >= 2) {
    if (const CliCommand* c = findCliCommand(argv[1])) {
      if (c->group == CliGroup::Windowless) {
        prepareWindowlessHeap();
        return runWindowlessCommand(argc, argv, resourceRoot());
      }
      return c->run(argc, argv);
    }
  }

  const StartArgs args = parseStartArgs(argc, argv);
  // Before the log and the settings: a usage error writes nothing.
  if (!args.unknownOption.empty()) {
    std::fprintf(stderr, "%s\n", unknownOptionMessage(args.unknownOption).c_str());
    return 2;
  }
  const std::string root = resourceRoot();
  AppConfig config;
  config.paths = buildUserPaths(root);
  initDiagnostics(config.paths.support);
  config.settings.read(config.paths.settingsFile());
  AssetCatalog::setAllowUnverified(config.settings.allowUnverifiedAssets);
  takeAutosaveFiles(config.paths, ownsSession(), long(getpid()));
  if (!windowedEntry) {
    showFatalError("Tarvane can't start", "This build has no editor window.");
    removeSessionLock();
    return 1;
  }
  return windowedEntry(config, root, args);
}

}  // namespace tarvane
