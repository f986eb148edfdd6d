// Three windows of the program on one user folder under a virtual display:
// the second, beside the running first, is killed with unsaved work; the
// third start offers that work and leaves the running first's alone, and
// every run's log is where it wrote it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/run_tarvane.h"
#include "files/map_file.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

extern char** environ;

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// The program started in the background on the user folder under home,
// hidden, at the start screen until it is killed.
pid_t startInBackground(const TempFolder& home) {
  std::vector<std::string> env = {"TARVANE_HOME=" + home.str(), "TARVANE_NO_DIALOGS=1",
                                  "TARVANE_HIDDEN=1", "TARVANE_ANISOTROPY=1"};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("TARVANE_", 0) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = TARVANE_EXE;
  char* argv[] = {exe.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits until the log has more than its start line: the run is past its
// start-up's handling of the autosave folder.
bool pastStart(const std::string& log) {
  for (int i = 0; i < 600; ++i) {
    const std::string text = fs::exists(log) ? readBytes(log) : std::string();
    if (std::count(text.begin(), text.end(), '\n') >= 2) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void killRun(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// A background run that a failed check does not leave behind.
struct Running {
  pid_t pid = 0;
  ~Running() { end(); }
  void end() {
    if (pid > 0) killRun(pid);
    pid = 0;
  }
};

// The log's lines that start a run.
int startLines(const std::string& log) {
  const std::string text = readBytes(log);
  int count = 0;
  for (size_t at = text.find(") starting"); at != std::string::npos;
       at = text.find(") starting", at + 1))
    ++count;
  return count;
}

}  // namespace

TEST(InstanceRun, AKilledSecondWindowsWorkIsOfferedAndEveryLogSurvives) {
  TempFolder home;
  const std::string autosave = home / "Support/Autosave";
  const std::string logs = home / "Support/Logs";

  Running first{startInBackground(home)};
  ASSERT_GT(first.pid, 0);
  ASSERT_TRUE(pastStart(logs + "/tarvane.log"));
  // The first run's unsaved map, as its autosave left it (a minute's wait).
  Network map;
  const uint32_t a = map.addNode(vec3(0.0f)), b = map.addNode(vec3(40.0f, 0.0f, 0.0f));
  map.addRoad(a, b, Profile{});
  ASSERT_TRUE(saveMapFile(map, autosave + "/autosave.json"));
  writeBytes(autosave + "/autosave.txt", home / "Documents/Maps/First.json\n");

  Running second{startInBackground(home)};
  ASSERT_GT(second.pid, 0);
  const std::string secondFolder = autosave + "/instance-" + std::to_string(second.pid);
  const std::string secondLog = logs + "/tarvane-" + std::to_string(second.pid) + ".log";
  ASSERT_TRUE(pastStart(secondLog));
  ASSERT_TRUE(fs::exists(secondFolder + "/instance.lock"));
  map.addNode(vec3(80.0f, 0.0f, 0.0f));
  ASSERT_TRUE(saveMapFile(map, secondFolder + "/autosave.json"));
  writeBytes(secondFolder + "/autosave.txt", home / "Documents/Maps/Second.json\n");
  second.end();

  // A third start beside the still running first: 40 frames, then it ends.
  const ToolRun third =
      runWindowed(home.str(), {}, {"TARVANE_HIDDEN=1", "TARVANE_SHOT=" + (home / "third.png")});
  EXPECT_EQ(third.code, 0) << third.err;
  // The killed run's work waits to be restored; the running one's autosave stays its own.
  EXPECT_TRUE(fs::exists(secondFolder + "/recovered.json"));
  EXPECT_EQ(readBytes(secondFolder + "/recovered.txt"), home / "Documents/Maps/Second.json\n");
  EXPECT_FALSE(fs::exists(secondFolder + "/autosave.json"));
  EXPECT_TRUE(fs::exists(autosave + "/autosave.json"));
  EXPECT_FALSE(fs::exists(autosave + "/recovered.json"));
  // The first one's log was never renamed; the second's is beside it.
  EXPECT_FALSE(fs::exists(logs + "/tarvane.prev.log"));
  EXPECT_EQ(startLines(logs + "/tarvane.log"), 1);
  EXPECT_EQ(startLines(secondLog), 1);

  // The first one is killed too: the next start owns the session and offers both.
  first.end();
  const ToolRun fourth =
      runWindowed(home.str(), {}, {"TARVANE_HIDDEN=1", "TARVANE_SHOT=" + (home / "fourth.png")});
  EXPECT_EQ(fourth.code, 0) << fourth.err;
  EXPECT_EQ(readBytes(autosave + "/recovered.txt"), home / "Documents/Maps/First.json\n");
  EXPECT_TRUE(fs::exists(secondFolder + "/recovered.json"));
  EXPECT_NE(readBytes(logs + "/tarvane.log").find("the previous session did not exit cleanly"),
            std::string::npos);
  EXPECT_EQ(startLines(logs + "/tarvane.prev.log"), 1);
  EXPECT_EQ(startLines(secondLog), 1);
  Network recovered;
  ASSERT_TRUE(loadMapFile(recovered, secondFolder + "/recovered.json"));
  EXPECT_EQ(recovered.nodes.size(), 3u);
}
