#include "diag/diagnostics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "diag/log.h"
#include "support/temp_folder.h"
#include "support/text_lines.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

const std::regex kStartLine(R"(\d\d:\d\d:\d\d  Tarvane 0\.9\.0 \(2026-10-30\) starting)");
const std::regex kUncleanStartLine(
    R"(\d\d:\d\d:\d\d  Tarvane 0\.9\.0 \(2026-10-30\) starting; the previous session did not exit cleanly)");

}  // namespace

TEST(Diagnostics, BeforeStartUpMessagesGoToStandardErrorOnly) {
  TempFolder home;
  const ChildRun run = runInChild([&] {
    logMessage("early %d", 1);
    initDiagnostics(home.str());
    logMessage("late %d", 2);
    return 0;
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find("early 1\n"), std::string::npos);
  EXPECT_NE(run.err.find("late 2\n"), std::string::npos);
  const std::vector<std::string> log = lines(readText(home / "Logs/tarvane.log"));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(std::regex_match(log[0], kStartLine)) << log[0];
  EXPECT_TRUE(std::regex_match(log[1], std::regex(R"(\d\d:\d\d:\d\d  late 2)"))) << log[1];
  EXPECT_TRUE(fs::is_directory(home / "Crashes"));
}

TEST(Diagnostics, LockFileMarksARunUntilItsCleanExit) {
  TempFolder home;
  const std::string root = home / "deep/Support";  // missing parents are created
  ChildRun first = runInChild([&] {
    initDiagnostics(root);
    const std::string lock = readText(root + "/session.lock");
    if (!std::regex_match(lock, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\n)"))) return 10;
    if (previousSessionUnclean()) return 11;
    markCleanExit();
    return 0;
  });
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_FALSE(fs::exists(root + "/session.lock"));
  EXPECT_NE(readText(root + "/Logs/tarvane.log").find("  clean exit\n"), std::string::npos);

  // Ends without a clean exit: the lock file stays behind.
  ChildRun second = runInChild([&] {
    initDiagnostics(root);
    logMessage("second run");
    return 0;
  });
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_TRUE(fs::exists(root + "/session.lock"));

  ChildRun third = runInChild([&] {
    initDiagnostics(root);
    return previousSessionUnclean() ? 0 : 12;
  });
  EXPECT_EQ(third.exitCode, 0);
  EXPECT_NE(third.err.find("starting; the previous session did not exit cleanly\n"),
            std::string::npos);
  const std::vector<std::string> log = lines(readText(root + "/Logs/tarvane.log"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(std::regex_match(log[0], kUncleanStartLine)) << log[0];
  // The second run's log became the previous log, replacing the first run's.
  const std::string previous = readText(root + "/Logs/tarvane.prev.log");
  EXPECT_NE(previous.find("  second run\n"), std::string::npos);
  EXPECT_EQ(previous.find("clean exit"), std::string::npos);
  size_t logFiles = 0;
  for (const auto& entry : fs::directory_iterator(root + "/Logs")) {
    (void)entry;
    ++logFiles;
  }
  EXPECT_EQ(logFiles, 2u);
}

TEST(Diagnostics, LongMessagesAreCutTo4095BytesInBothOutputs) {
  TempFolder home;
  const ChildRun run = runInChild([&] {
    initDiagnostics(home.str());
    logMessage("%s", std::string(5000, 'y').c_str());
    return 0;
  });
  EXPECT_NE(run.err.find("\n" + std::string(4095, 'y') + "\n"), std::string::npos);
  EXPECT_EQ(run.err.find(std::string(4096, 'y')), std::string::npos);
  const std::vector<std::string> log = lines(readText(home / "Logs/tarvane.log"));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], log[1].substr(0, 8) + "  " + std::string(4095, 'y'));
}

TEST(Diagnostics, UnwritableLogFolderLeavesStandardError) {
  TempFolder home;
  home.file("Logs", "a file where the folder should be");
  const ChildRun run = runInChild([&] {
    initDiagnostics(home.str());
    logMessage("still here");
    markCleanExit();
    return logFilePath() == home / "Logs/tarvane.log" ? 0 : 1;
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find("starting\nstill here\nclean exit\n"), std::string::npos) << run.err;
}

// showFatalError: the box appears only with a display and without the
// variables that forbid dialogs; zenity gets its texts as single arguments.
TEST(Diagnostics, FatalErrorShowsABoxOnlyWhereAllowed) {
  TempFolder home;
  const std::string argsFile = home / "zenity-args";
  const std::string bin = home.folder("bin");
  home.file("bin/zenity", "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ZENITY_ARGS\"\n");
  chmod((bin + "/zenity").c_str(), 0755);

  struct Case {
    const char* name;
    const char* display;
    const char* forbid;  // TARVANE_HIDDEN or TARVANE_NO_DIALOGS, or none
    bool zenityOnPath;
    bool box;
  };
  const Case cases[] = {
      {"no dialogs", ":99", "TARVANE_NO_DIALOGS", true, false},
      {"hidden", ":99", "TARVANE_HIDDEN", true, false},
      {"no display", nullptr, nullptr, true, false},
      {"no zenity", ":99", nullptr, false, false},
      {"display", ":99", nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(argsFile);
    const std::string text = "x \"$(touch " + home / "nope" + ")\" <b>&";
    const ChildRun run = runInChild([&] {
      initDiagnostics(home.str());
      setenv("PATH",
             c.zenityOnPath ? (bin + ":/usr/bin:/bin").c_str() : home.folder("empty").c_str(), 1);
      setenv("ZENITY_ARGS", argsFile.c_str(), 1);
      unsetenv("TARVANE_HIDDEN");
      unsetenv("TARVANE_NO_DIALOGS");
      if (c.forbid) setenv(c.forbid, "1", 1);
      if (c.display)
        setenv("DISPLAY", c.display, 1);
      else
        unsetenv("DISPLAY");
      showFatalError("Tarvane can't start", text);
      return 0;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.err.find("FATAL: Tarvane can't start: " + text + "\n"), std::string::npos);
    EXPECT_NE(readText(home / "Logs/tarvane.log").find("  FATAL: Tarvane can't start: " + text),
              std::string::npos);
    EXPECT_EQ(fs::exists(argsFile), c.box);
    if (c.box) {
      std::vector<std::string> args;
      const std::string raw = readText(argsFile);
      for (size_t start = 0; start < raw.size();) {
        const size_t end = raw.find('\0', start);
        args.push_back(raw.substr(start, end - start));
        start = end + 1;
      }
      const std::vector<std::string> expected = {
          "--error", "--no-markup", "--title=Tarvane can't start",
          "--text=" + text + "\n\nDetails are in the log:\n" + home / "Logs/tarvane.log"};
      EXPECT_EQ(args, expected);
    }
  }
  EXPECT_FALSE(fs::exists(home / "nope"));
}
