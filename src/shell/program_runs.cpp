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

// Starts the program with standard input from /dev/null and, when output is
// not -1, standard output and error into it; 0 or the error number.
int spawnProgram(const ProgramCommand& command, int output, pid_t& pid) {
  if (command.args.empty() || command.args[0].empty()) return ENOENT;
  std::vector<std::string> copies = command.args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
  }
  if (!command.folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, command.folder.c_str());
  // Not the PATH search: the program is a path the caller chose.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned;
}

int reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

bool runProgramForOutput(const ProgramCommand& command, std::string& output, int* status) {
  output.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = 0;
  const int spawned = spawnProgram(command, fds[1], pid);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fds[0]);
  const int ended = reap(pid);
  if (status) *status = ended;
  return true;
}

bool startProgramDetached(const ProgramCommand& command) {
  pid_t pid = 0;
  if (spawnProgram(command, -1, pid) != 0) return false;
  std::thread([pid] { reap(pid); }).detach();
  return true;
}

}  // namespace tarvane
