// Saves over the file system's awkward cases: protected files and folders,
// links, private modes, a full disk, and saves killed halfway.
#include "files/replace_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/map_file.h"
#include "files/project.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace fs = std::filesystem;

namespace {

void writeBytes(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

uint32_t modeOf(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? uint32_t(st.st_mode & 07777) : 0xFFFFFFFFu;
}

// Temporary files a save could have left in the folder.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) out.push_back(name);
  }
  return out;
}

// The unprivileged account a root test drops to: root ignores permission bits.
struct Nobody {
  bool needed = geteuid() == 0;
  uid_t uid = 0;
  gid_t gid = 0;
  bool found = false;
  Nobody() {
    if (!needed) return;
    if (const passwd* pw = getpwnam("nobody")) {
      uid = pw->pw_uid;
      gid = pw->pw_gid;
      found = true;
    }
  }
  // Hands the folder and all in it to the account (links themselves too).
  void own(const fs::path& folder) const {
    if (!needed) return;
    (void)!lchown(folder.c_str(), uid, gid);
    for (const auto& e : fs::recursive_directory_iterator(folder))
      (void)!lchown(e.path().c_str(), uid, gid);
  }
};

struct Outcome {
  bool ok = false;
  std::string error;
};

// Runs the save in a child process, as nobody when the test runs as root,
// with at most `sizeLimit` bytes per file when given (a full disk).
Outcome saveInChild(const Nobody& nobody, const std::function<bool(std::string*)>& save,
                    rlim_t sizeLimit = RLIM_INFINITY) {
  int fds[2];
  if (pipe(fds) != 0) return {false, "no pipe"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (nobody.needed &&
        (setgroups(0, nullptr) != 0 || setgid(nobody.gid) != 0 || setuid(nobody.uid) != 0))
      _exit(3);
    if (sizeLimit != RLIM_INFINITY) {
      std::signal(SIGXFSZ, SIG_IGN);  // else the write kills the child
      rlimit limit{sizeLimit, sizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::string error;
    const std::string report = (save(&error) ? "1" : "0") + error;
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
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty())
    return {false, "child failed with status " + std::to_string(status)};
  return {report[0] == '1', report.substr(1)};
}

// A writer under test: the map save or the project save.
struct Writer {
  const char* name;
  const char* fileName;
  std::function<bool(const std::string& folder, std::string* error)> save;
  // The texts of a refusal (cannot open) and of a failed write.
  std::function<std::string(const std::string&folder)> refused, failed;
  // True when the file at the path reads back as what save wrote.
  std::function<bool(const std::string& path)> readsBack;
};

Network smallMap() {
  Network net;
  net.terrain.resX = net.terrain.resZ = 3;
  net.addNode({1, 2, 3});
  net.attribution = "saved";
  return net;
}

const Writer kWriters[] = {
    {"map", "map.json",
     [](const std::string& folder, std::string* error) {
       return saveMapFile(smallMap(), folder + "/map.json", error);
     },
     [](const std::string& folder) { return "cannot open " + folder + "/map.json for writing"; },
     // The only failed write is past a file-size limit, and says so.
     [](const std::string& folder) {
       return "cannot write " + folder + "/map.json: File too large";
     },
     [](const std::string& path) {
       Network net;
       return loadMapFile(net, path) && net.attribution == "saved";
     }},
    {"project", "project.json",
     [](const std::string& folder, std::string* error) {
       Project p;
       p.folder = folder;
       p.name = "saved";
       return p.save(error);
     },
     [](const std::string& folder) { return "cannot write project.json in " + folder; },
     [](const std::string& folder) { return "cannot write project.json in " + folder; },
     [](const std::string& path) {
       Project p;
       return p.load(fs::path(path).parent_path().string()) && p.name == "saved";
     }},
};

enum class Expect { Refused, Failed, Saved };

// One file-system case: how the folder is prepared, what the save gives,
// and the mode the file has afterwards.
struct FsCase {
  const char* name;
  // Given the folder and the file's name, prepares it; returns the path the
  // old content lives at (the file, or what a link points to).
  std::function<fs::path(const fs::path& folder, const std::string& file)> prepare;
  Expect expect;
  uint32_t mode;  // of the file holding the content afterwards
  rlim_t sizeLimit = RLIM_INFINITY;
  bool dropsPrivileges = true;  // only permission cases need to
};

const char* const kOld = "{\"old\": \"content\"}";

fs::path plainFile(const fs::path& folder, const std::string& file, fs::perms mode) {
  writeBytes(folder / file, kOld);
  fs::permissions(folder / file, mode);
  return folder / file;
}

const fs::perms kRw =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
const fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

const FsCase kCases[] = {
    {"read-only file",
     [](const fs::path& d, const std::string& f) { return plainFile(d, f, kReadOnly); },
     Expect::Refused, 0444},
    {"read-only folder",
     [](const fs::path& d, const std::string& f) {
       const fs::path p = plainFile(d, f, kRw);
       fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
       return p;
     },
     Expect::Refused, 0644},
    {"symbolic link",
     [](const fs::path& d, const std::string& f) {
       fs::create_directory(d / "real");
       const fs::path target = plainFile(d / "real", "kept.json", kRw);
       fs::create_symlink("real/kept.json", d / f);
       return target;
     },
     Expect::Saved, 0644},
    {"private mode",
     [](const fs::path& d, const std::string& f) {
       return plainFile(d, f, fs::perms::owner_read | fs::perms::owner_write);
     },
     Expect::Saved, 0600},
    {"full disk", [](const fs::path& d, const std::string& f) { return plainFile(d, f, kRw); },
     Expect::Failed, 0644, 16, false},
};

TEST(SaveOverFileSystem, EachCaseForMapAndProject) {
  const Nobody nobody;
  if (nobody.needed && !nobody.found) GTEST_SKIP() << "no unprivileged account to run as";
  for (const Writer& w : kWriters) {
    for (const FsCase& c : kCases) {
      SCOPED_TRACE(std::string(w.name) + ", " + c.name);
      TempFolder tmp;
      const fs::path folder = tmp.folder("work");
      const fs::path content = c.prepare(folder, w.fileName);
      const fs::path path = folder / w.fileName;
      const bool wasLink = fs::is_symlink(path);
      nobody.own(tmp.path);
      const Nobody asRoot = [&] {
        Nobody n = nobody;
        n.needed = nobody.needed && c.dropsPrivileges;
        return n;
      }();
      const Outcome out = saveInChild(
          asRoot, [&](std::string* error) { return w.save(folder.string(), error); }, c.sizeLimit);
      fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);

      EXPECT_EQ(out.ok, c.expect == Expect::Saved) << out.error;
      if (c.expect == Expect::Refused) {
        EXPECT_EQ(out.error, w.refused(folder.string()));
      }
      if (c.expect == Expect::Failed) {
        EXPECT_EQ(out.error, w.failed(folder.string()));
      }
      if (c.expect == Expect::Saved) {
        EXPECT_TRUE(w.readsBack(path.string()));
      } else {
        EXPECT_EQ(readBytes(content), kOld);
      }
      EXPECT_EQ(modeOf(content), c.mode);
      EXPECT_EQ(fs::is_symlink(path), wasLink);
      EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
      EXPECT_EQ(leftovers(content.parent_path()), std::vector<std::string>{});
    }
  }
}

TEST(SaveOverFileSystem, NewFilesAndOtherTargets) {
  TempFolder tmp;
  std::string error;
  // A new file gets the usual mode: 0666 less the umask.
  const mode_t mask = umask(022);
  ASSERT_TRUE(replaceFile(tmp / "new.json", "{}", &error)) << error;
  umask(mask);
  EXPECT_EQ(modeOf(tmp / "new.json"), 0644u);

  // A dangling link makes the file it names; the link stays.
  fs::create_symlink("made.json", tmp / "dangling.json");
  ASSERT_TRUE(replaceFile(tmp / "dangling.json", "made", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(tmp / "dangling.json"));
  EXPECT_EQ(readBytes(tmp / "made.json"), "made");

  // A path that names no file at all.
  EXPECT_FALSE(replaceFile(tmp / "none/", "x", &error));
  EXPECT_EQ(error, "cannot open " + (tmp / "none/") + " for writing");

  // A link loop and a pipe are refused and left alone.
  fs::create_symlink("loop-b", tmp / "loop-a");
  fs::create_symlink("loop-a", tmp / "loop-b");
  EXPECT_FALSE(replaceFile(tmp / "loop-a", "x", &error));
  EXPECT_EQ(error, "cannot open " + (tmp / "loop-a") + " for writing");
  ASSERT_EQ(mkfifo((tmp / "pipe").c_str(), 0644), 0);
  EXPECT_FALSE(replaceFile(tmp / "pipe", "x", &error));
  EXPECT_EQ(error, "cannot write " + (tmp / "pipe"));
  EXPECT_TRUE(fs::is_fifo(tmp / "pipe"));
  EXPECT_EQ(leftovers(tmp.path), std::vector<std::string>{});
}

// A save killed earlier left its temporary file; the next save of that
// target reuses the name and leaves nothing behind.
TEST(SaveOverFileSystem, LeftoverTemporaryFileIsRemovedByTheNextSave) {
  TempFolder tmp;
  const std::string path = tmp / "map.json";
  writeBytes(tmp / ".map.json.tmp", "half a map");
  std::string error;
  ASSERT_TRUE(replaceFile(path, "whole", &error)) << error;
  EXPECT_EQ(readBytes(path), "whole");
  EXPECT_EQ(leftovers(tmp.path), std::vector<std::string>{});
}

// Saves killed at random moments: the map is always one whole version, and
// at most one temporary file is ever left, which the next save removes.
TEST(SaveOverFileSystem, SavesKilledMidwayNeverTearTheMap) {
  TempFolder tmp;
  const std::string path = tmp / "big.json";
  Network a;
  float* h = a.terrain.mutableHeights();  // 513 x 513 samples: 1.4 MB of text
  for (size_t i = 0; i < size_t(513) * 513; ++i) h[i] = float(i % 977) * 0.25f;
  Network b = a;
  b.addNode({5, 6, 7});
  const std::string textA = mapToJsonText(a, 1, true);
  const std::string textB = mapToJsonText(b, 1, true);
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(saveMapFile(a, path, &error)) << error;
  const auto oneSave = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(readBytes(path), textA);

  std::mt19937 random(16);
  for (int trial = 0; trial < 4; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < 30; ++i) saveMapFile(i % 2 ? a : b, path);
      _exit(0);
    }
    std::uniform_int_distribution<int64_t> when(
        0, std::chrono::duration_cast<std::chrono::microseconds>(oneSave * 30).count());
    std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string now = readBytes(path);
    EXPECT_TRUE(now == textA || now == textB) << "torn map of " << now.size() << " bytes";
    EXPECT_LE(leftovers(tmp.path).size(), 1u);
  }
  ASSERT_TRUE(saveMapFile(b, path, &error)) << error;
  EXPECT_TRUE(readBytes(path) == textB);
  EXPECT_EQ(leftovers(tmp.path), std::vector<std::string>{});
}

// Two saves of one target at once take turns on the shared temporary name.
TEST(SaveOverFileSystem, ConcurrentSavesOfOneTargetStayWhole) {
  TempFolder tmp;
  const std::string path = tmp / "map.json";
  const std::string one(200000, '1');
  const std::string two(300000, '2');
  std::vector<std::thread> savers;
  for (const std::string* text : {&one, &two, &one, &two})
    savers.emplace_back([&path, text] {
      for (int i = 0; i < 10; ++i) EXPECT_TRUE(replaceFile(path, *text));
    });
  for (std::thread& t : savers) t.join();
  const std::string now = readBytes(path);
  EXPECT_TRUE(now == one || now == two);
  EXPECT_EQ(leftovers(tmp.path), std::vector<std::string>{});
}

}  // namespace
