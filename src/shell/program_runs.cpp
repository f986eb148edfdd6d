/*
 * Starts child processes through posix_spawn and collects what they print and how they end.
 * spawnProgram() is the common base and leaves waiting to its caller: runProgramForOutput() reads
 * the pipe to its end and then reaps, while startProgramDetached() gives the reaping to a thread.
 */
#include "shell/program_runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace tarvane {

namespace {

int reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

int spawnProgram(const std::vector<std::string>& args, const SpawnOptions& options, pid_t& pid) {
  if (args.empty() || args[0].empty()) return ENOENT;
  // argv needs writable strings, and copies must stay unchanged until the spawn because argv
  // points into it.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.output >= 0) {
    // The duplicate does not inherit close-on-exec, so the child keeps descriptor 1 even when the
    // pipe was opened with O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, options.output, 1);
    if (options.errorsToOutput) posix_spawn_file_actions_adddup2(&actions, options.output, 2);
  } else if (options.discardOutput) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (!options.folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  const int spawned = options.searchPath
                          ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                          : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned;
}

std::string readUntilEnd(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // End of file and read errors other than an interruption both stop here, keeping what was
      // read so far. The descriptor stays open for the caller to close.
      break;
    }
  }
  return out;
}

bool runProgramForOutput(const ProgramCommand& command, std::string& output, int* status) {
  output.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = 0;
  SpawnOptions options;
  options.folder = command.folder;
  options.output = fds[1];
  options.errorsToOutput = true;
  const int spawned = spawnProgram(command.args, options, pid);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return false;
  }
  // Read before waiting: a child that fills the pipe blocks until someone reads, so reaping first
  // could hang both sides.
  output = readUntilEnd(fds[0]);
  close(fds[0]);
  const int ended = reap(pid);
  if (status) *status = ended;
  return true;
}

bool startProgramDetached(const ProgramCommand& command) {
  pid_t pid = 0;
  SpawnOptions options;
  options.folder = command.folder;
  if (spawnProgram(command.args, options, pid) != 0) return false;
  // pid is captured by value because the thread outlives this call.
  std::thread([pid] { reap(pid); }).detach();
  return true;
}

}  // namespace tarvane
