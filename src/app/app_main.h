#pragma once

#include <string>

#include "app/start_args.h"
#include "shell/user_paths.h"

namespace tarvane {

// The program's entry point; its result is the process exit code. A first
// argument naming a windowless command runs that command and nothing else.
int appMain(int argc, char** argv);

// The windowed run after the user folders, diagnostics and settings are
// ready: the window, the frame loop and shutdown. The windowed library
// installs it; without it a windowed start fails.
using WindowedEntry = int (*)(AppConfig& config, const std::string& root, const StartArgs& args);
void installWindowedEntry(WindowedEntry entry);

}  // namespace tarvane
