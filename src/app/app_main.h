#pragma once

#include <string>

namespace tarvane {

// Folder of the running executable, set once at the start of appMain; read
// by resourceRoot.
extern std::string executableFolder;

// The program's entry point; its result is the process exit code. A first
// argument naming a windowless command runs that command and nothing else.
int appMain(int argc, char** argv);

}  // namespace tarvane
