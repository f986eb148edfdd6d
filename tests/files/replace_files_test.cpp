// Files that belong together replace their old versions all or none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/replace_file.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

int32_t filesIn(const std::filesystem::path& folder) {
  int32_t n = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    n += e.is_regular_file();
  return n;
}

}  // namespace

TEST(ReplaceFiles, AllOrNone) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // relative path, text
    const char* failing;                                     // null: succeeds
  } cases[] = {
      {"all written", {{"a.txt", "new a"}, {"b.bin", "new b"}}, nullptr},
      {"missing folder of the second", {{"a.txt", "new a"}, {"no/b.bin", "new b"}}, "no/b.bin"},
      {"folder in the way of the last", {{"a.txt", "new a"}, {"dir", "new dir"}}, "dir"},
  };
  for (const auto& c : cases) {
    TempFolder t;
    t.file("a.txt", "old a");
    t.file("dir/inside", "kept");
    std::vector<FileText> files;
    for (const auto& [path, text] : c.files) files.push_back({t / path, text});
    std::string error;
    const bool ok = replaceFiles(files, &error);
    EXPECT_EQ(ok, c.failing == nullptr) << c.name;
    if (c.failing) {
      EXPECT_EQ(error, "cannot write " + (t / c.failing)) << c.name;
      EXPECT_EQ(readBytes(t / "a.txt"), "old a") << c.name;
      EXPECT_EQ(filesIn(t.path), 2) << c.name;  // no temporary file left
    } else {
      EXPECT_EQ(readBytes(t / "a.txt"), "new a") << c.name;
      EXPECT_EQ(filesIn(t.path), 3) << c.name;
    }
  }
}

TEST(ReplaceFiles, LaterTextForTheSamePathWins) {
  TempFolder t;
  ASSERT_TRUE(replaceFiles({{t / "x", "first"}, {t / "y", "y"}, {t / "x", "second"}}));
  EXPECT_EQ(readBytes(t / "x"), "second");
  EXPECT_EQ(readBytes(t / "y"), "y");
  EXPECT_EQ(filesIn(t.path), 2);
}
