#include "selftest/run_steps.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "zip_reading.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One child process that begins a run and then hangs, after one more stamp
// a second in when asked, without ever stamping again.
struct StalledRun {
  const char* what;
  bool automatic;
  bool stampAgain;
  const char* stall;        // TARVANE_SELFTEST_STALL
  int code;                 // the exit code expected
  double earliest, latest;  // seconds after the last stamp it ends
  std::string logged;       // the watchdog's line, empty for none
  // Filled when the child starts.
  struct Child {
    pid_t pid = -1;
    Clock::time_point lastStamp;
    std::string errFile, outFile;
  } child = {};
};

void startStalledRun(StalledRun& run, const TempFolder& t, int index) {
  StalledRun::Child& child = run.child;
  child.errFile = t / ("err" + std::to_string(index) + ".txt");
  child.outFile = t / ("out" + std::to_string(index) + ".txt");
  const Clock::time_point start = Clock::now();
  const Clock::time_point again = start + std::chrono::seconds(1);
  child.lastStamp = run.stampAgain ? again : start;
  child.pid = fork();
  if (child.pid != 0) return;
  setenv("TARVANE_SELFTEST_STALL", run.stall, 1);
  setenv("TMPDIR", t.str().c_str(), 1);
  const int err = open(child.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int out = open(child.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(err, 2);
  dup2(out, 1);
  SelfTestState state;
  state.automatic = run.automatic;
  if (!beginSelfTestRun(state, nullptr)) _exit(9);
  if (run.stampAgain) {
    std::this_thread::sleep_until(again);
    stampStep("drawing Rendered 3D frame 5");
  }
  // Long enough for a watchdog of 0 s to have fired.
  std::this_thread::sleep_for(std::chrono::seconds(run.automatic ? 60 : 7));
  removeSelfTestFolder(state.tempDir);
  _exit(0);
}

TEST(SelfTestWatchdog, EndsAStalledAutomaticRunWithCodeFour) {
  TempFolder t;
  std::vector<StalledRun> runs = {
      // No number counts as 0: the first check, 5 s after the start, ends it.
      {"no number", true, false, "x", 4, 4.9, 6.0, "self-test STUCK for 0 s at: starting"},
      {"ten seconds", true, true, "10", 4, 9.9, 15.5,
       "self-test STUCK for 10 s at: drawing Rendered 3D frame 5"},
      {"not automatic", false, true, "0", 0, 0.0, 60.0, ""},
  };
  // The children wait side by side.
  for (size_t i = 0; i < runs.size(); ++i) startStalledRun(runs[i], t, int(i));
  for (StalledRun& run : runs) {
    SCOPED_TRACE(run.what);
    ASSERT_GT(run.child.pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(run.child.pid, &status, 0), run.child.pid);
    const double after = std::chrono::duration<double>(Clock::now() - run.child.lastStamp).count();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), run.code);
    EXPECT_GE(after, run.earliest);
    EXPECT_LE(after, run.latest);
    const std::string err = fileBytes(run.child.errFile);
    if (run.logged.empty())
      EXPECT_EQ(err.find("STUCK"), std::string::npos) << err;
    else
      EXPECT_NE(err.find(run.logged), std::string::npos) << err;
    // No report: nothing on standard output.
    EXPECT_EQ(fileBytes(run.child.outFile), "");
  }
}

TEST(SelfTestWatchdog, TheStepAndItsTimeAreKept) {
  stampStep("editor frame 3");
  EXPECT_EQ(currentStep(), "editor frame 3");
  EXPECT_GT(lastStampSeconds(), 0.0);
}

TEST(SelfTestFolder, PrivateParentAndUnicodeName) {
  TempFolder t;
  ScopedEnv tmp("TMPDIR", t.str());
  std::string error;
  const fs::path a = makeSelfTestFolder(&error);
  const fs::path b = makeSelfTestFolder(&error);
  ASSERT_FALSE(a.empty()) << error;
  ASSERT_FALSE(b.empty()) << error;
  // Two runs in the same second keep apart.
  EXPECT_NE(a.parent_path(), b.parent_path());
  EXPECT_EQ(a.parent_path().parent_path(), t.path);
  const std::string name = a.filename().string();
  const std::string start = "Tarvane self-test Ünïcødé 地図 ";
  ASSERT_EQ(name.size(), start.size() + 6);
  EXPECT_EQ(name.substr(0, start.size()), start);
  for (char digit : name.substr(start.size()))
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(digit)));
  EXPECT_TRUE(fs::is_directory(a / "shots"));
  struct stat info {};
  ASSERT_EQ(stat(a.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  { std::ofstream(a / "shots" / "x.png") << "png"; }
  removeSelfTestFolder(a);
  removeSelfTestFolder(b);
  EXPECT_TRUE(fs::is_empty(t.path));
}

TEST(SelfTestFolder, NoTemporaryFolderIsAnError) {
  TempFolder t;
  ScopedEnv tmp("TMPDIR", t / "missing");
  std::string error;
  EXPECT_TRUE(makeSelfTestFolder(&error).empty());
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace tarvane
