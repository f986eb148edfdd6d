/*
 * Looks up a program on the PATH and runs it, collecting its standard output through a pipe.
 * findTool gives the path that runTool needs as args[0], because posix_spawn does not search the
 * PATH; an empty string means not found and has to be tested for first.
 */
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// Outside checkers (ImageMagick, assimp) run by argument vector, never a shell.
inline std::string findTool(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::filesystem::path p = std::filesystem::path(dir) / name;
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

// Runs the program with its arguments; true when it exits with 0. Standard
// output goes to out when given.
inline bool runTool(const std::vector<std::string>& args, std::string* out = nullptr) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The parent's write end is closed by now; left open, the read loop would never see the end of
  // the output.
  if (rc != 0) {
    ::close(fds[0]);
    return false;
  }
  char buf[4096];
  ssize_t n = 0;
  std::string text;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  ::close(fds[0]);
  if (out) *out = text;
  // Waits only after reading to the end, since a child facing a full pipe would block and never
  // exit.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
