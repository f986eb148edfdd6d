#include "app/start_args.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/temp_folder.h"

using namespace tarvane;

TEST(StartArgs, SelfTestOptionsAndTheFileArgument) {
  auto parse = [](std::vector<const char*> a) {
    a.insert(a.begin(), "tarvane");
    return parseStartArgs(int(a.size()), const_cast<char**>(a.data()));
  };
  StartArgs s = parse({"--self-test", "--auto", "--out", "r.txt", "--what"});
  EXPECT_TRUE(s.selfTest);
  EXPECT_TRUE(s.selfTestOptions.autoRun);
  EXPECT_EQ(s.selfTestOptions.outPath, "r.txt");
  EXPECT_TRUE(s.fileArgument.empty());
  EXPECT_EQ(parse({"--self-test", "--out"}).selfTestOptions.outPath, "");
  EXPECT_EQ(parse({"-psn_0_123"}).fileArgument, "");
  EXPECT_FALSE(parse({"map.json"}).selfTest);
}

TEST(StartArgs, OptionsAreNeverTakenForTheFile) {
  const struct {
    std::vector<const char*> args;
    const char* file;
    const char* unknown;
  } cases[] = {
      {{"map.json"}, "map.json", ""},
      {{"-psn_0_123", "--bogus", "b.json"}, "b.json", "--bogus"},
      {{"a.json", "-x", "--y", "b.json"}, "a.json", "-x"},
      {{"--help"}, "", "--help"},
      {{"-"}, "", "-"},
      {{"./-odd.json"}, "./-odd.json", ""},
  };
  for (const auto& c : cases) {
    std::vector<const char*> a = c.args;
    a.insert(a.begin(), "tarvane");
    const StartArgs s = parseStartArgs(int(a.size()), const_cast<char**>(a.data()));
    SCOPED_TRACE(a[1]);
    EXPECT_EQ(s.fileArgument, c.file);
    EXPECT_EQ(s.unknownOption, c.unknown);
  }
  EXPECT_EQ(unknownOptionMessage("--help"),
            "unknown option --help; tarvane --help-cli lists the commands");
}

TEST(StartArgs, LeftoverAutosaveBecomesTheRecoveryFiles) {
  TempFolder dir;
  UserPaths paths;
  paths.autosave = dir.str();
  EXPECT_FALSE(recoverAutosave(paths));
  dir.file("autosave.json", "{}");
  EXPECT_TRUE(recoverAutosave(paths));
  EXPECT_TRUE(std::filesystem::exists(dir / "recovered.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "autosave.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "recovered.txt"));

  dir.file("autosave.json", "{}");
  dir.file("autosave.txt", "note");
  EXPECT_TRUE(recoverAutosave(paths));
  EXPECT_TRUE(std::filesystem::exists(dir / "recovered.txt"));
}
