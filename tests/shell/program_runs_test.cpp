/*
 * Starts small shell scripts through the three ways of running a program, collecting the output,
 * detached, and spawned with options, and compares what they print or why they fail. echoScript
 * makes its folder, its arguments and its error stream visible, so one text shows whether all of
 * them arrived. spawnAndRead owns the pipe and the child around one spawnProgram call.
 */
#include "shell/program_runs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A script that prints its working folder, one line per argument and a
// line on its standard error.
std::string echoScript(const TempFolder& t) {
  // The brackets show where an argument begins and ends, so "a b" split in two would print as two
  // lines. The line to standard error comes before the last one on standard output, which shows
  // that the order is kept when both share a pipe.
  const std::string path = t.file("bin/echoes",
                                  "#!/bin/sh\n"
                                  "pwd -P\n"
                                  "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                                  "echo 'to stderr' >&2\n"
                                  "echo 'last'\n");
  chmod(path.c_str(), 0755);
  return path;
}

TEST(ProgramRuns, OutputAndErrorsShareOnePipe) {
  TempFolder t;
  const std::string program = echoScript(t);
  const std::string folder = t.folder("work dir");
  std::string output;
  ASSERT_TRUE(
      runProgramForOutput({folder, {program, "a b", "$(touch x)", "`touch y`", "\"q\""}}, output));
  EXPECT_EQ(output, folder +
                        "\n[a b]\n[$(touch x)]\n[`touch y`]\n[\"q\"]\n"
                        "to stderr\nlast\n");
  // The script ran in this folder, so a shell expanding the arguments would have made the files
  // here.
  EXPECT_FALSE(std::filesystem::exists(folder + "/x"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/y"));
}

TEST(ProgramRuns, ThoseThatCannotStartSaySo) {
  TempFolder t;
  const std::string program = echoScript(t);
  const std::string plain = t.file("bin/not-a-program", "#!/bin/sh\necho hi\n");
  chmod(plain.c_str(), 0644);
  struct Case {
    const char* name;
    ProgramCommand command;
  };
  // Each row fails for a different reason. In the last one "sh" exists on the usual PATH, but a
  // bare name is not searched for here.
  const Case cases[] = {
      {"no such program", {t.str(), {t / "bin/missing"}}}, {"not executable", {t.str(), {plain}}},
      {"no such folder", {t / "gone", {program}}},         {"no program at all", {t.str(), {}}},
      {"a name, not a path", {t.str(), {"sh"}}},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so the empty text afterwards shows that a failed start clears it.
    std::string output = "left over";
    EXPECT_FALSE(runProgramForOutput(c.command, output)) << c.name;
    EXPECT_EQ(output, "") << c.name;
    EXPECT_FALSE(startProgramDetached(c.command)) << c.name;
  }
}

// Spawns with the options, standard output into a pipe when asked, and
// returns what came through the pipe; spawned gets spawnProgram's result.
std::string spawnAndRead(const std::vector<std::string>& args, SpawnOptions options, bool toPipe,
                         int& spawned) {
  int fds[2];
  // Close-on-exec keeps the child from inheriting the pipe's own descriptors. A write end left
  // open in the child would hold the pipe open even when its output goes elsewhere.
  if (pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
  if (toPipe) options.output = fds[1];
  pid_t pid = 0;
  spawned = spawnProgram(args, options, pid);
  // The parent's write end has to go before the reading: readUntilEnd sees the end only when no
  // writer is left, and would otherwise wait forever.
  close(fds[1]);
  std::string out = spawned == 0 ? readUntilEnd(fds[0]) : "";
  close(fds[0]);
  // Waits after the pipe is drained, since a child blocked on a full pipe could not finish. The
  // wait also keeps it from staying behind as a zombie.
  if (spawned == 0) waitpid(pid, nullptr, 0);
  return out;
}

TEST(ProgramRuns, SpawnWiresStreamsFolderAndSearchAsAsked) {
  TempFolder t;
  const std::string program = echoScript(t);
  const std::string folder = t.folder("run here");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    SpawnOptions options;
    bool toPipe;
    std::string expected;
  };
  const Case cases[] = {
      {"output and errors",
       {program, "a"},
       {folder, false, -1, true, false},
       true,
       folder + "\n[a]\nto stderr\nlast\n"},
      {"output alone",
       {program, "a"},
       {folder, false, -1, false, false},
       true,
       folder + "\n[a]\nlast\n"},
      {"output discarded", {program, "a"}, {folder, false, -1, false, true}, false, ""},
      {"a name found on PATH",
       {"sh", "-c", "echo found"},
       {"", true, -1, false, false},
       true,
       "found\n"},
  };
  for (const Case& c : cases) {
    // Starts at a value that is not success, so the 0 expected below must come from spawnProgram.
    int spawned = -1;
    EXPECT_EQ(spawnAndRead(c.args, c.options, c.toPipe, spawned), c.expected) << c.name;
    EXPECT_EQ(spawned, 0) << c.name;
  }
}

TEST(ProgramRuns, SpawnSaysWhyItCannotStart) {
  TempFolder t;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool searchPath;
  };
  const Case cases[] = {
      {"no arguments", {}, true},
      {"an empty program", {""}, true},
      {"a name without the PATH search", {"sh", "-c", "true"}, false},
      {"a name on no PATH folder", {"no-such-program-anywhere"}, true},
      {"a missing path", {t / "bin/missing"}, false},
  };
  for (const Case& c : cases) {
    SpawnOptions options;
    options.searchPath = c.searchPath;
    // Starts at 0, the value for success. The five causes, from an empty argument list to a
    // missing path, give the same ENOENT.
    int spawned = 0;
    EXPECT_EQ(spawnAndRead(c.args, options, true, spawned), "") << c.name;
    EXPECT_EQ(spawned, ENOENT) << c.name;
  }
}

}  // namespace
