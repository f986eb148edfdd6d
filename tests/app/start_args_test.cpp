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
  EXPECT_EQ(parse({"-psn_0_123", "--bogus", "b.json"}).fileArgument, "--bogus");
  EXPECT_FALSE(parse({"map.json"}).selfTest);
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
