#include "shell/file_dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/fake_zenity.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// The stand-in on PATH for each test.
struct ZenityTest : testing::Test, FakeZenity {};

}  // namespace

TEST(DialogTask, OneDialogAtATimeAndOneResult) {
  DialogTask task;
  std::promise<void> release;
  // The promise keeps the first dialog open for as long as the test needs. A shared_future can be
  // copied, so the lambda that captures it can be copied too.
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(task.start(3, [released] {
    released.wait();
    return std::string("/maps/a.json");
  }));
  // A refused start is not queued: after the release, poll delivers kind 3 with the first path,
  // and nothing follows it.
  EXPECT_FALSE(task.start(1, [] { return std::string("/other.json"); }));
  int32_t kind = 0;
  std::string path;
  EXPECT_FALSE(task.poll(kind, path));
  release.set_value();
  while (!task.poll(kind, path)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(path, "/maps/a.json");
  EXPECT_FALSE(task.poll(kind, path));
  // Polled, the task takes the next dialog.
  EXPECT_TRUE(task.start(1, [] { return std::string(); }));
  // Once the future is ready a single poll has to succeed, so no loop is needed. A dialog that
  // gave no path still counts as a result: poll returns true and the path is empty.
  task.future.wait();
  EXPECT_TRUE(task.poll(kind, path));
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(path, "");
}

TEST_F(ZenityTest, AHostileNameArrivesAsOneArgument) {
  TempFolder work;
  // Runs inside the temporary folder, so that a shell expanding the name would leave its files
  // there, where the last two lines look.
  ScopedWorkingDir cwd(work.str());
  const std::string name = "-x \"it's\" $(touch pwned) `touch pwned2`; rm -rf nothing.json";
  ScopedEnv answer("ZENITY_REPLY", work / "chosen.json");
  EXPECT_EQ(saveFileDialog("Save map as", work.str(), name, ".json"), work / "chosen.json");
  // The name starts with a dash, but behind "--filename=" and the folder it cannot be taken for an
  // option of its own.
  const std::vector<std::string> expected = {"--file-selection", "--title=Save map as", "--save",
                                             "--confirm-overwrite",
                                             "--filename=" + work.str() + "/" + name};
  EXPECT_EQ(arguments(), expected);
  EXPECT_FALSE(fs::exists(work / "pwned"));
  EXPECT_FALSE(fs::exists(work / "pwned2"));
}

TEST_F(ZenityTest, OpenAndFolderDialogsStartInTheFolder) {
  ScopedEnv answer("ZENITY_REPLY", "/maps/city.json");
  EXPECT_EQ(openFileDialog("Open a Tarvane map (.json)", "/maps"), "/maps/city.json");
  // The slash added after "/maps" makes it a folder to start in rather than a file of that name.
  // The second call has an empty folder and so passes no "--filename" at all.
  EXPECT_EQ(arguments(),
            (std::vector<std::string>{"--file-selection", "--title=Open a Tarvane map (.json)",
                                      "--filename=/maps/"}));
  // Removes the first call's record, so the arguments read next can only be those of the second
  // dialog.
  fs::remove(log);
  EXPECT_EQ(pickFolderDialog("Choose a Tarvane project folder", ""), "/maps/city.json");
  EXPECT_EQ(arguments(),
            (std::vector<std::string>{"--file-selection", "--title=Choose a Tarvane project folder",
                                      "--directory"}));
}

TEST_F(ZenityTest, ExitOneIsACancelAndOtherFailuresToo) {
  ScopedEnv answer("ZENITY_REPLY", "/maps/city.json");
  // A reply is set for both codes, yet the result must be empty: the exit code decides, not what
  // was chosen.
  for (const char* code : {"1", "5"}) {
    ScopedEnv exit("ZENITY_EXIT", std::string(code));
    EXPECT_EQ(openFileDialog("t", "/maps"), "") << code;
    EXPECT_EQ(saveFileDialog("t", "/maps", "a.json", ".json"), "") << code;
  }
}

TEST_F(ZenityTest, SavedNamesGetTheExtension) {
  // The ending of the name as a whole counts. "plan.txt" keeps its own ending and gets ".json"
  // behind it, "plan.json" is left alone, and the dot in the folder "/m.d" does not pass for an
  // extension.
  const struct {
    const char* typed;
    const char* saved;
  } cases[] = {
      {"/m/plan", "/m/plan.json"},
      {"/m/plan.txt", "/m/plan.txt.json"},
      {"/m/plan.json", "/m/plan.json"},
      {"/m.d/plan", "/m.d/plan.json"},
  };
  for (const auto& c : cases) {
    ScopedEnv answer("ZENITY_REPLY", std::string(c.typed));
    EXPECT_EQ(saveFileDialog("Save map as", "/m", "Untitled map.json", ".json"), c.saved);
  }
}

TEST_F(ZenityTest, DialogsNeedZenityADisplayAndAnInteractiveRun) {
  // The rows with a blocker also set a display, so the blocker alone can turn the answer to false.
  // An empty DISPLAY counts like an unset one.
  const struct {
    const char* display;
    const char* blocker;  // one of the variables that rule dialogs out
    bool available;
  } cases[] = {
      {":0", nullptr, true},
      {nullptr, nullptr, false},
      {"", nullptr, false},
      {":0", "TARVANE_NO_DIALOGS", false},
      {":0", "TARVANE_HIDDEN", false},
      {":0", "TARVANE_SCRIPT", false},
  };
  for (const auto& c : cases) {
    ScopedEnv display("DISPLAY", c.display ? std::optional<std::string>(c.display) : std::nullopt);
    // The variables of the surrounding run are cleared first, or one set there would rule dialogs
    // out in the first row. The blocker is set after that and, declared last, is undone first.
    ScopedEnv none("TARVANE_NO_DIALOGS", std::nullopt);
    ScopedEnv hidden("TARVANE_HIDDEN", std::nullopt);
    ScopedEnv script("TARVANE_SCRIPT", std::nullopt);
    std::optional<ScopedEnv> blocked;
    if (c.blocker) blocked.emplace(c.blocker, std::string("1"));
    EXPECT_EQ(nativeDialogsAvailable(), c.available)
        << (c.display ? c.display : "(unset)") << " " << (c.blocker ? c.blocker : "");
  }
  ScopedEnv display("DISPLAY", std::string(":0"));
  ScopedEnv none("TARVANE_NO_DIALOGS", std::nullopt);
  ScopedEnv hidden("TARVANE_HIDDEN", std::nullopt);
  ScopedEnv script("TARVANE_SCRIPT", std::nullopt);
  // With a display and no blocker, the missing program is the one reason left.
  ScopedEnv noZenity("PATH", "/nonexistent");
  EXPECT_FALSE(nativeDialogsAvailable());
}

TEST_F(ZenityTest, QuittingEndsADialogStillOnScreen) {
  ScopedEnv sleep("ZENITY_SLEEP", std::string("60"));
  DialogTask task;
  ASSERT_TRUE(task.start(1, [] { return openFileDialog("t", "/maps"); }));
  const auto start = std::chrono::steady_clock::now();
  while (!fs::exists(log + ".started") &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Let the script reach its exec.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  endOpenDialogs();
  ASSERT_EQ(task.future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  int32_t kind = 0;
  // Starts as "x", so that the empty path below must have been put there by poll.
  std::string path = "x";
  EXPECT_TRUE(task.poll(kind, path));
  EXPECT_EQ(path, "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}
