// The one opener of every reader's input: regular files within a bound, the
// rest refused at once with the cause.
#include "diag/input_file.h"

#include <gtest/gtest.h>

#include <chrono>

#include "files/map_file.h"
#include "support/special_inputs.h"
#include "support/temp_folder.h"

using namespace tarvane;

TEST(InputFile, RefusesWhatIsNoReadableRegularFileWithItsCause) {
  TempFolder t;
  std::vector<SpecialInput> inputs = makeSpecialInputs(t, ".json");
  // A file larger than the bound is refused before anything is allocated.
  const std::string big = makeSparseFile(t, "big.json", off_t(1) << 30);
  inputs.push_back({"over the bound", big, "too large (1.1 GB; at most 1.0 MB)"});
  for (const SpecialInput& input : inputs) {
    SCOPED_TRACE(input.name);
    const auto started = std::chrono::steady_clock::now();
    const std::optional<std::string> error = asOtherUser([&] {
      std::string text = "kept", why, optional = "kept";
      if (readInputFile(input.path, 1000000, text, &why)) return std::string("read");
      // A file the program keeps for itself need not be there yet: only
      // its absence goes without a word.
      if (readOptionalFile(input.path, 1000000, text, &optional)) return std::string("read");
      return why + (text == "kept" ? "" : " (text changed)") + "|" + optional;
    });
    if (!error) {
      ADD_FAILURE() << "cannot run as another user";
      continue;
    }
    const std::string cause = input.path + ": " + input.reason;
    EXPECT_EQ(*error, cause + "|" + (input.name == "missing" ? "" : cause));
    // A pipe would block an open for reading until a writer came.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kRefusalBound);
  }
}

TEST(InputFile, ReadsRegularFilesAndLinksWhole) {
  TempFolder t;
  const std::string text(70000, 'x');
  const std::string path = t.file("a.txt", text);
  std::filesystem::create_symlink(path, t / "link.txt");
  for (const std::string& p : {path, t / "link.txt"}) {
    std::string back;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(readInputFile(p, text.size(), back, &error)) << error;
    EXPECT_EQ(back, text);
    EXPECT_TRUE(readInputFile(p, text.size(), bytes, &error)) << error;
    EXPECT_EQ(bytes.size(), text.size());
    // One byte over the bound is over.
    EXPECT_FALSE(readInputFile(p, text.size() - 1, back, &error));
    EXPECT_EQ(error, p + ": too large (70000 bytes; at most 69999 bytes)");
  }
  std::string empty = "old";
  EXPECT_TRUE(readInputFile(t.file("empty.txt", ""), 10, empty, nullptr));
  EXPECT_EQ(empty, "");
}

TEST(InputFile, ByteSizesAsPeopleReadThem) {
  EXPECT_EQ(byteSizeText(0), "0 bytes");
  EXPECT_EQ(byteSizeText(999999), "999999 bytes");
  EXPECT_EQ(byteSizeText(3400000), "3.4 MB");
  EXPECT_EQ(byteSizeText(uint64_t(64) << 30), "68.7 GB");
}

// A map file over the bound would have to be held whole: refused with its
// size, the map untouched, at once.
TEST(InputFile, MapReaderRefusesHugeAndSpecialFiles) {
  TempFolder t;
  std::vector<SpecialInput> inputs = makeSpecialInputs(t, ".json");
  inputs.push_back({"64 GB", makeSparseFile(t, "Big map.json", off_t(64) << 30),
                    "too large (68.7 GB; at most 1.0 GB)"});
  for (const SpecialInput& input : inputs) {
    SCOPED_TRACE(input.name);
    const std::optional<std::string> error = asOtherUser([&] {
      Network net;
      net.nextId = 77;
      std::string why;
      if (loadMapFile(net, input.path, &why)) return std::string("read");
      return why + (net.nextId == 77 ? "" : " (map changed)");
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "cannot open " + input.path + ": " + input.reason);
  }
}
