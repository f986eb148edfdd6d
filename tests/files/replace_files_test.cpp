// Files that belong together replace their old versions all or none.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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

// Past a file-size limit the write fails with the system's reason, and no
// old file or temporary file is touched or left. Run in a child: the limit
// holds for the whole process.
TEST(ReplaceFiles, FileSizeLimitFailsWithTheReason) {
  TempFolder t;
  t.file("small.txt", "old small");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    replaceFiles({{t / "small.txt", "new small"}, {t / "large.txt", std::string(100, 'x')}},
                 &error);
    (void)!write(fds[1], error.data(), error.size());
    _exit(0);
  }
  close(fds[1]);
  std::string error;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) error.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(error, "cannot write " + (t / "large.txt") + ": File too large");
  EXPECT_EQ(readBytes(t / "small.txt"), "old small");
  EXPECT_EQ(filesIn(t.path), 1);
}

// A text written in pieces, several buffers' worth, passed on as it grows.
TEST(ReplacingFile, PiecesMakeTheWholeFileOnlyOnCommit) {
  TempFolder t;
  t.file("a.txt", "old a");
  std::string expected;
  {
    ReplacingFile out(t / "a.txt");
    for (int32_t i = 0; i < 3000; ++i) {
      const std::string piece = std::to_string(i) + std::string(1000, char('a' + i % 26)) + "\n";
      out.text() += piece;
      expected += piece;
      out.flush();
      EXPECT_LE(out.text().size(), ReplacingFile::kBufferBytes + piece.size());
    }
    EXPECT_EQ(readBytes(t / "a.txt"), "old a");  // not yet
    std::string error;
    ASSERT_TRUE(out.commit(&error)) << error;
  }
  EXPECT_GT(expected.size(), 2 * ReplacingFile::kBufferBytes);
  EXPECT_EQ(readBytes(t / "a.txt"), expected);
  EXPECT_EQ(filesIn(t.path), 1);
}

// A block larger than the buffer, appended at once after some text, goes
// on a buffer's worth at a time and arrives whole.
TEST(ReplacingFile, AppendedBlocksPassOnABufferAtATime) {
  TempFolder t;
  std::string block(ReplacingFile::kBufferBytes * 5 / 2, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 7 % 251);
  {
    ReplacingFile out(t / "b.bin");
    out.reserveBuffer();
    out.text() = "head";
    out.appendStreamed(block.data(), block.size());
    EXPECT_LT(out.text().size(), ReplacingFile::kBufferBytes);
    out.appendStreamed(block.data(), 0);
    std::string error;
    ASSERT_TRUE(out.commit(&error)) << error;
  }
  EXPECT_EQ(readBytes(t / "b.bin"), "head" + block);
}

// A check's own temporary file is written where it is: no second file, no
// rename (the same file), the old text cut off; one that cannot be opened
// fails at commit.
TEST(ReplacingFile, AScratchFileIsWrittenInPlace) {
  TempFolder t;
  const std::string path = t.file("scratch.txt", std::string(4 * ReplacingFile::kBufferBytes, 'o'));
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  std::string expected;
  {
    ReplacingFile out(path, ReplacingFile::Scratch{});
    for (int32_t i = 0; i < 2500; ++i) {
      const std::string piece = std::to_string(i) + std::string(1000, char('a' + i % 26)) + "\n";
      out.text() += piece;
      expected += piece;
      out.flush();
    }
    EXPECT_EQ(filesIn(t.path), 1);
    std::string error = "untouched";
    ASSERT_TRUE(out.commit(&error));
    EXPECT_EQ(error, "untouched");
  }
  EXPECT_GT(expected.size(), 2 * ReplacingFile::kBufferBytes);
  EXPECT_EQ(readBytes(path), expected);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(filesIn(t.path), 1);

  ReplacingFile missing(t / "no/a.txt", ReplacingFile::Scratch{});
  missing.text() = "text";
  std::string error;
  EXPECT_FALSE(missing.commit(&error));
  EXPECT_EQ(error, "cannot open " + (t / "no/a.txt") + " for writing");
  EXPECT_EQ(filesIn(t.path), 1);
}

TEST(ReplacingFile, FailuresAndAbandonsKeepTheOldFile) {
  const struct {
    const char* name;
    const char* target;
    int32_t ending;      // 0 commit, 1 abandon, 2 destroyed uncommitted
    const char* before;  // the commit's error: before and after the path
    const char* after;
  } cases[] = {
      {"folder in the way", "dir", 0, "cannot write ", ""},
      {"missing folder", "no/a.txt", 0, "cannot open ", " for writing"},
      {"abandoned", "a.txt", 1, nullptr, nullptr},
      {"never committed", "a.txt", 2, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    TempFolder t;
    t.file("a.txt", "old a");
    t.file("dir/inside", "kept");
    {
      ReplacingFile out(t / c.target);
      out.text() = std::string(3 * ReplacingFile::kBufferBytes, 'x');
      out.flush();  // taken, and dropped where the file could not be opened
      EXPECT_TRUE(out.text().empty()) << c.name;
      out.text() = "rest";
      if (c.ending == 0) {
        std::string error;
        EXPECT_FALSE(out.commit(&error)) << c.name;
        EXPECT_EQ(error, c.before + (t / c.target) + c.after) << c.name;
      } else if (c.ending == 1) {
        out.abandon();
      }
    }
    EXPECT_EQ(readBytes(t / "a.txt"), "old a") << c.name;
    EXPECT_EQ(readBytes(t / "dir/inside"), "kept") << c.name;
    EXPECT_EQ(filesIn(t.path), 2) << c.name;  // no temporary file left
  }
}

// A second open of one file by a link would wait for its own lock for ever:
// it fails instead, and the group leaves the old file whole. Once the first
// is done, the name is free again.
TEST(ReplacingFile, ASecondNameOfAnOpenFileFailsInsteadOfWaiting) {
  TempFolder t;
  t.file("a.txt", "old a");
  std::filesystem::create_symlink("a.txt", t / "link.txt");
  {
    ReplacingFile first(t / "a.txt");
    ReplacingFile second(t / "link.txt");
    first.text() = "first";
    second.text() = "second";
    std::string error;
    EXPECT_FALSE(commitFiles({&first, &second}, &error));
    EXPECT_EQ(error, "cannot write " + (t / "link.txt"));
  }
  EXPECT_EQ(readBytes(t / "a.txt"), "old a");
  {
    ReplacingFile again(t / "link.txt");
    again.text() = "again";
    std::string error;
    ASSERT_TRUE(again.commit(&error)) << error;
  }
  EXPECT_EQ(readBytes(t / "a.txt"), "again");
  EXPECT_TRUE(std::filesystem::is_symlink(t / "link.txt"));
  EXPECT_EQ(filesIn(t.path), 2);  // the file and its link: no temporary file
}

// Another thread's open of the same file waits for the first to be done,
// as another process's would, and then writes its own.
TEST(ReplacingFile, AnotherThreadWaitsForTheFileAndWritesAfter) {
  TempFolder t;
  t.file("a.txt", "old a");
  ReplacingFile first(t / "a.txt");
  first.text() = "first";
  bool written = false;
  std::thread other([&] {
    ReplacingFile second(t / "a.txt");
    second.text() = "second";
    written = second.commit();
  });
  std::string error;
  EXPECT_TRUE(first.commit(&error)) << error;
  other.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(readBytes(t / "a.txt"), "second");
  EXPECT_EQ(filesIn(t.path), 1);
}

// Past a file-size limit a piece fails with the system's reason; commitFiles
// then replaces none of the files. Run in a child: the limit holds for the
// whole process.
TEST(ReplacingFile, FileSizeLimitMidwayFailsTheGroup) {
  TempFolder t;
  t.file("small.txt", "old small");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t bytes = 2 * ReplacingFile::kBufferBytes;
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    ReplacingFile small(t / "small.txt");
    ReplacingFile large(t / "large.txt");
    small.text() = "new small";
    for (int32_t i = 0; i < 4; ++i) {
      large.text() += std::string(ReplacingFile::kBufferBytes, 'x');
      large.flush();
    }
    std::string error;
    const bool ok = commitFiles({&small, &large}, &error);
    const std::string report = (ok ? "1" : "0") + error;
    (void)!write(fds[1], report.data(), report.size());
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(report, "0cannot write " + (t / "large.txt") + ": File too large");
  EXPECT_EQ(readBytes(t / "small.txt"), "old small");
  EXPECT_EQ(filesIn(t.path), 1);
}

TEST(MakeFolders, NotesWhatItMadeAndTakesOnlyEmptyOnesAway) {
  TempFolder t;
  t.folder("a");
  std::vector<std::string> made;
  std::error_code ec;
  ASSERT_TRUE(makeFolders(t / "a/b/c/", made, ec)) << ec.message();
  EXPECT_EQ(made, (std::vector<std::string>{t / "a/b/c", t / "a/b"}));
  t.file("a/b/kept.txt");
  removeMadeFolders(made);
  EXPECT_FALSE(std::filesystem::exists(t / "a/b/c"));
  EXPECT_TRUE(std::filesystem::exists(t / "a/b/kept.txt"));

  // A file in the way: nothing made, the reason given.
  made.clear();
  t.file("f");
  EXPECT_FALSE(makeFolders(t / "f/g", made, ec));
  EXPECT_EQ(ec.message(), "Not a directory");
  EXPECT_TRUE(made.empty());
}
