#include "shell/program_runs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A script that prints its working folder, one line per argument and a
// line on its standard error.
std::string echoScript(const TempFolder& t) {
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
  const Case cases[] = {
      {"no such program", {t.str(), {t / "bin/missing"}}}, {"not executable", {t.str(), {plain}}},
      {"no such folder", {t / "gone", {program}}},         {"no program at all", {t.str(), {}}},
      {"a name, not a path", {t.str(), {"sh"}}},
  };
  for (const Case& c : cases) {
    std::string output = "left over";
    EXPECT_FALSE(runProgramForOutput(c.command, output)) << c.name;
    EXPECT_EQ(output, "") << c.name;
    EXPECT_FALSE(startProgramDetached(c.command)) << c.name;
  }
}

}  // namespace
