#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvane {

// A program started directly, never through a shell: the arguments reach it
// exactly as they are, whatever characters a path holds.
struct ProgramCommand {
  std::string folder;             // its working folder; empty: ours
  std::vector<std::string> args;  // args[0] is the program's path
};

// How spawnProgram starts a program; standard input is always /dev/null.
struct SpawnOptions {
  std::string folder;           // its working folder; empty: ours
  bool searchPath = false;      // a bare name is looked up on PATH
  int output = -1;              // standard output into this descriptor; -1: ours
  bool errorsToOutput = false;  // standard error into output as well
  bool discardOutput = false;   // standard output to /dev/null (when output is -1)
};

// Starts args[0] with the arguments exactly as they are, never through a
// shell: 0 with its process id, or the error number (ENOENT without a
// program). The caller waits for it.
int spawnProgram(const std::vector<std::string>& args, const SpawnOptions& options, pid_t& pid);

// What a descriptor gives until its end; an interrupted read is retried.
std::string readUntilEnd(int fd);

// Runs it with its standard output and error into one pipe and waits for
// it to end. False when it could not be started (no such program, not
// executable, the folder missing); output gets what it wrote and status,
// when given, how it ended (a wait status: WIFEXITED, WEXITSTATUS, ...).
bool runProgramForOutput(const ProgramCommand& command, std::string& output, int* status = nullptr);

// Starts it and returns at once; a thread of its own waits for it, so it
// leaves no zombie. False when it could not be started.
bool startProgramDetached(const ProgramCommand& command);

}  // namespace tarvane
