// Text set aside in an unnamed temporary file and played back in order.
#include "files/spool_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/replace_file.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

int entriesIn(const std::filesystem::path& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// Pieces of varying length whose bytes tell where they stand.
std::string feed(SpoolFile& spool, size_t bytes) {
  std::string all;
  for (size_t k = 0; all.size() < bytes; ++k) {
    std::string piece(1 + (k * 7919) % 5000, char('a' + k % 26));
    piece += std::to_string(k) + '\n';
    spool.append(piece);
    all += piece;
  }
  return all;
}

std::string playBack(SpoolFile& spool, bool& played, std::string* error = nullptr) {
  std::string out;
  played = spool.playBack(
      [&](std::string_view piece) {
        EXPECT_LE(piece.size(), SpoolFile::kPieceBytes);
        EXPECT_FALSE(piece.empty());
        out += piece;
      },
      error);
  return out;
}

std::string spooledText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(SpoolFile, PlaysBackEveryByteInOrderAndLeavesNothingInTheFolder) {
  TempFolder t;
  const struct {
    const char* name;
    std::string folder;  // "-": the default, in memory
    bool inMemory;
    size_t bytes;
  } cases[] = {
      {"in memory", "-", true, 3 * SpoolFile::kBufferBytes},
      {"nothing", t.str(), false, 0},
      {"under a buffer", t.str(), false, 1000},
      {"several buffers", t.str(), false, 3 * SpoolFile::kBufferBytes + 12345},
      {"missing folder: in memory", t / "no/such", true, SpoolFile::kBufferBytes + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpoolFile spool = c.folder == "-" ? SpoolFile() : SpoolFile(c.folder);
    EXPECT_EQ(spool.inMemory(), c.inMemory);
    const std::string fed = feed(spool, c.bytes);
    EXPECT_EQ(spool.size(), fed.size());
    EXPECT_EQ(entriesIn(t.path), 0);  // the file has no name
    bool played = false;
    EXPECT_TRUE(playBack(spool, played) == fed);
    EXPECT_TRUE(played);
    EXPECT_EQ(spool.size(), 0u);

    // Emptied: it takes new text after the old.
    const std::string again = feed(spool, SpoolFile::kBufferBytes + 7);
    EXPECT_TRUE(playBack(spool, played) == again);
    EXPECT_TRUE(played);
  }
  EXPECT_EQ(entriesIn(t.path), 0);
}

TEST(SpoolFile, MovedSpoolKeepsItsText) {
  TempFolder t;
  SpoolFile first(t.str());
  const std::string fed = feed(first, 2 * SpoolFile::kBufferBytes);
  SpoolFile second(std::move(first));
  bool played = false;
  EXPECT_TRUE(playBack(second, played) == fed);
  EXPECT_TRUE(played);
}

TEST(SpoolFile, AFailedWriteIsReportedWithTheSystemsReason) {
  TempFolder t;
  SpoolFile spool(t.str());
  ASSERT_FALSE(spool.inMemory());
  std::string error;
  bool played = true;
  {
    const FileSizeLimit limit(SpoolFile::kBufferBytes / 2);
    feed(spool, 2 * SpoolFile::kBufferBytes);
    playBack(spool, played, &error);
  }
  EXPECT_FALSE(played);
  EXPECT_EQ(error, "File too large");
  // The failure stays: later text is not played back as if whole.
  feed(spool, 10);
  error.clear();
  playBack(spool, played, &error);
  EXPECT_FALSE(played);
  EXPECT_EQ(error, "File too large");
}

// Played into a replacing file, the file's text and the spooled text keep
// their order, whether the copy takes all of the temporary file, a part
// (the sink has the rest) or nothing.
TEST(SpoolFile, CopiesStraightIntoAReplacingFileInOrder) {
  TempFolder t;
  const size_t all = size_t(-1);
  for (const size_t limit : {all, SpoolFile::kBufferBytes + 17, size_t(0)}) {
    SCOPED_TRACE(limit);
    SpoolFile spool(t.str());
    const std::string fed = feed(spool, 3 * SpoolFile::kBufferBytes + 999);
    const std::string path = t / "out.txt";
    ReplacingFile file(path);
    file.text() = "<head>";
    size_t offered = 0, taken = 0;
    auto copy = [&](int fd, size_t bytes) {
      offered = bytes;
      taken = file.copyFrom(fd, std::min(bytes, limit));
      return taken;
    };
    ASSERT_TRUE(
        spool.playBack([&](std::string_view piece) { file.text() += piece; }, nullptr, copy));
    file.text() += "<tail>";
    ASSERT_TRUE(file.commit());
    EXPECT_GT(offered, 0u);
    EXPECT_EQ(taken, std::min(offered, limit));
    EXPECT_TRUE(spooledText(path) == "<head>" + fed + "<tail>");
  }
}

// A file-size limit met in the copy is the file's failure, with the
// system's reason, and the old file stays whole.
TEST(SpoolFile, ACopyPastAFileSizeLimitFailsTheReplacingFile) {
  TempFolder t;
  const std::string path = t / "out.txt";
  ASSERT_TRUE(replaceFile(path, "old"));
  SpoolFile spool(t.str());
  feed(spool, 3 * SpoolFile::kBufferBytes);
  ReplacingFile file(path);
  std::string error;
  {
    const FileSizeLimit limit(SpoolFile::kBufferBytes);
    spool.playBack(
        [&](std::string_view piece) {
          file.text() += piece;
          file.flush();
        },
        nullptr, [&](int fd, size_t bytes) { return file.copyFrom(fd, bytes); });
    EXPECT_FALSE(file.commit(&error));
  }
  EXPECT_EQ(error, "cannot write " + path + ": File too large");
  EXPECT_EQ(spooledText(path), "old");
}
