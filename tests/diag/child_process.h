#pragma once

#include <fcntl.h>
#include <signal.h>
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

// A child still running after this long is killed: the test fails with a
// message instead of hanging its shard.
constexpr int kChildSeconds = 120;

// Runs the body once in a forked child; false when it had to be killed.
inline bool runChildOnce(const std::function<int()>& body, ChildRun& run) {
  char errPath[] = "/tmp/tarvane-child-XXXXXX";
  const int errFd = mkstemp(errPath);
  if (errFd < 0) return true;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(errFd, 2);
    const int code = body();
    _exit(code);
  }
  bool finished = pid < 0;
  int status = 0;
  for (int tick = 0; pid > 0 && tick < kChildSeconds * 100; ++tick) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || done < 0) {
      finished = done == pid;
      break;
    }
    usleep(10000);
  }
  if (pid > 0 && !finished) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  run.exitCode = finished && pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(errFd);
  std::ifstream in(errPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  run.err = text.str();
  unlink(errPath);
  return finished;
}

// A fork while another thread of the test program holds a lock (of the
// sanitizer runtime's allocator, say) leaves the child waiting on it for
// ever, through no fault of the body: a child that had to be killed runs
// once more, and a second hang is reported with what both wrote.
inline ChildRun runInChild(const std::function<int()>& body) {
  ChildRun run;
  if (runChildOnce(body, run)) return run;
  const std::string first = run.err;
  if (runChildOnce(body, run)) return run;
  run.err = "the child did not finish within " + std::to_string(kChildSeconds) +
            " s, twice; its first run wrote:\n" + first + "\nits second:\n" + run.err;
  return run;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
