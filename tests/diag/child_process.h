#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// Diagnostics start-up installs process-wide hooks and is meant to run once:
// tests run it in a forked child, which ends with the body's result as exit
// code (or however it dies), and read the child's standard error.
struct ChildRun {
  int exitCode = -1;  // -1 when the child did not exit normally
  std::string err;
};

inline ChildRun runInChild(const std::function<int()>& body) {
  ChildRun run;
  char errPath[] = "/tmp/tarvane-child-XXXXXX";
  const int errFd = mkstemp(errPath);
  if (errFd < 0) return run;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(errFd, 2);
    const int code = body();
    _exit(code);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.exitCode = WEXITSTATUS(status);
  close(errFd);
  std::ifstream in(errPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  run.err = text.str();
  unlink(errPath);
  return run;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
