#pragma once

// Runs an outside checker through an argument vector (no shell) and catches
// what it prints.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

namespace tarvane {

struct ToolRun {
  int code = -1;  // -1: did not start or did not exit normally
  std::string out;
  std::string err;
  long peakKiB = 0;  // the child's peak resident size
};

// Finds the program on PATH like execvp would (a name with a slash is taken
// as it is); empty when it is not there.
inline std::string findTool(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// argv[0] is looked up on PATH; extraEnv entries ("NAME=value") are added to
// this process's environment for the child only, in place of a variable of
// the same name.
inline ToolRun runTool(const std::vector<std::string>& args,
                       const std::vector<std::string>& extraEnv = {}) {
  ToolRun run;
  const std::string exe = findTool(args.at(0));
  if (exe.empty()) return run;
  TempFolder streams;
  const std::string outPath = streams / "out.txt";
  const std::string errPath = streams / "err.txt";
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopies = extraEnv;
  std::vector<char*> env;
  for (std::string& e : envCopies) env.push_back(e.data());
  auto overridden = [&](const char* entry) {
    for (const std::string& e : extraEnv) {
      const size_t name = e.find('=') + 1;
      if (name > 0 && std::strncmp(entry, e.c_str(), name) == 0) return true;
    }
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) env.push_back(*e);
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), env.data()) == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
    run.peakKiB = usage.ru_maxrss;
  }
  posix_spawn_file_actions_destroy(&actions);
  auto readAll = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  run.out = readAll(outPath);
  run.err = readAll(errPath);
  return run;
}

// This test program run again, whole, on the tests of a gtest filter: the
// shard of the CTest entry that started this process is not passed on.
inline ToolRun runOwnTests(const std::string& filter, std::vector<std::string> extraEnv = {}) {
  extraEnv.push_back("GTEST_TOTAL_SHARDS=1");
  extraEnv.push_back("GTEST_SHARD_INDEX=0");
  return runTool(
      {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + filter},
      extraEnv);
}

// True when the program ran and exited with 0; its standard output goes to
// out when given.
inline bool toolSucceeds(const std::vector<std::string>& args, std::string* out = nullptr) {
  ToolRun run = runTool(args);
  if (out) *out = std::move(run.out);
  return run.code == 0;
}

}  // namespace tarvane
