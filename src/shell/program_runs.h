#pragma once

#include <string>
#include <vector>

namespace tarvane {

// A program started directly, never through a shell: the arguments reach it
// exactly as they are, whatever characters a path holds.
struct ProgramCommand {
  std::string folder;             // its working folder; empty: ours
  std::vector<std::string> args;  // args[0] is the program's path
};

// Runs it with its standard output and error into one pipe and waits for
// it to end. False when it could not be started (no such program, not
// executable, the folder missing); output gets what it wrote and status,
// when given, how it ended (a wait status: WIFEXITED, WEXITSTATUS, ...).
bool runProgramForOutput(const ProgramCommand& command, std::string& output, int* status = nullptr);

// Starts it and returns at once; a thread of its own waits for it, so it
// leaves no zombie. False when it could not be started.
bool startProgramDetached(const ProgramCommand& command);

}  // namespace tarvane
