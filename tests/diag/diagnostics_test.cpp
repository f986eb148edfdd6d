#include "diag/diagnostics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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

// A FIFO among the logs must not stop the start: opening one waits for its
// other end. The start skips it, says so, and logs on.
TEST(Diagnostics, AFifoAmongTheLogsIsSkipped) {
  struct Case {
    const char* name;
    const char* fifo;
    const char* folder;  // made beside it, or empty
    bool ownLogWritten;  // whether tarvane.log ends up a log of this run
  };
  const Case cases[] = {
      {"old instance log", "Logs/tarvane-1.log", "", true},
      {"owner log that cannot move aside", "Logs/tarvane.log", "Logs/tarvane.prev.log", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder home;
    fs::create_directories(home / "Logs");
    if (c.folder[0]) fs::create_directories(home / c.folder);
    ASSERT_EQ(mkfifo((home / c.fifo).c_str(), 0644), 0);
    const ChildRun run = runInChild([&] {
      alarm(20);  // a start that hangs ends here instead of in the test's timeout
      initDiagnostics(home.str());
      logMessage("still here");
      return 0;
    });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("skipped " + (home / c.fifo) + ": not a regular file\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("starting\nstill here\n"), std::string::npos) << run.err;
    struct stat info {};
    ASSERT_EQ(stat((home / "Logs/tarvane.log").c_str(), &info), 0);
    EXPECT_EQ(S_ISREG(info.st_mode), c.ownLogWritten);
    if (c.ownLogWritten) {
      EXPECT_NE(readText(home / "Logs/tarvane.log").find("  still here\n"), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(home / c.fifo));  // not the start's to remove
  }
}

// A symbolic link among the logs is never written through: the file it names
// stays as it was, and the start says what it skipped. Where the old log
// cannot move aside, that is said too.
TEST(Diagnostics, LinksAmongTheLogsAreNeverFollowed) {
  struct Case {
    const char* name;
    const char* link;      // made to point at a file outside the root
    bool previousBlocked;  // "tarvane.prev.log" a folder with something in it
    bool dangling;         // the link names a file that does not exist
    const char* skipped;   // the path reported as a link, or empty
    bool ownLogWritten;    // whether tarvane.log ends up a log of this run
  };
  const Case cases[] = {
      {"owner log that cannot move aside", "Logs/tarvane.log", true, false, "Logs/tarvane.log",
       false},
      {"dangling owner log that cannot move aside", "Logs/tarvane.log", true, true,
       "Logs/tarvane.log", false},
      {"owner log that moves aside", "Logs/tarvane.log", false, false, "", true},
      {"dangling owner log that moves aside", "Logs/tarvane.log", false, true, "", true},
      {"old instance log", "Logs/tarvane-1.log", false, false, "Logs/tarvane-1.log", true},
      {"lock file", "session.lock", false, false, "session.lock", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder home;
    TempFolder elsewhere;
    const std::string target =
        c.dangling ? elsewhere / "missing" : elsewhere.file("keep", "mine\n");
    fs::create_directories(home / "Logs");
    if (c.previousBlocked) home.file("Logs/tarvane.prev.log/inside");
    fs::create_symlink(target, home / c.link);
    const ChildRun run = runInChild([&] {
      initDiagnostics(home.str());
      logMessage("still here");
      return 0;
    });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(" starting"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\nstill here\n"), std::string::npos) << run.err;
    if (c.skipped[0]) {
      EXPECT_NE(run.err.find("skipped " + (home / c.skipped) + ": a symbolic link\n"),
                std::string::npos)
          << run.err;
    } else {
      EXPECT_EQ(run.err.find("skipped"), std::string::npos) << run.err;
    }
    const std::string notMoved = "could not move " + (home / "Logs/tarvane.log") + " to " +
                                 (home / "Logs/tarvane.prev.log") + ": ";
    EXPECT_EQ(run.err.find(notMoved) != std::string::npos, c.previousBlocked) << run.err;
    if (c.dangling) {
      EXPECT_FALSE(fs::exists(target));
    } else {
      EXPECT_EQ(readText(target), "mine\n");
    }
    struct stat info {};
    ASSERT_EQ(lstat((home / "Logs/tarvane.log").c_str(), &info), 0);
    EXPECT_EQ(S_ISREG(info.st_mode), c.ownLogWritten);
    if (c.ownLogWritten) {
      EXPECT_NE(readText(home / "Logs/tarvane.log").find("  still here\n"), std::string::npos);
    }
    // A link that moved aside is still the same link, and the one skipped stays.
    if (!c.previousBlocked && std::string(c.link) == "Logs/tarvane.log") {
      EXPECT_EQ(fs::read_symlink(home / "Logs/tarvane.prev.log"), target);
    } else {
      EXPECT_TRUE(fs::is_symlink(home / c.link));
    }
  }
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

// Runs beside the session's owner each write a log of their own, which no
// start renames or removes while the run lives; of the ended ones only the
// newest few stay.
TEST(Diagnostics, RunsBesideTheOwnerKeepTheirOwnLogs) {
  TempFolder home;
  const std::string root = home / "Support";
  const std::string logs = root + "/Logs";
  fs::create_directories(logs);
  // Twelve logs of ended runs, oldest first.
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 12; ++i) {
    const std::string log = logs + "/tarvane-" + std::to_string(1000 + i) + ".log";
    std::ofstream(log) << "ended run " << i << "\n";
    fs::last_write_time(log, now - std::chrono::hours(12 - i));
  }
  // The owner, and a run beside it, stay until told to end.
  int go[2];
  int ready[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  std::vector<pid_t> runs;
  for (int i = 0; i < 2; ++i) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      initDiagnostics(root);
      logMessage("run %d", i);
      const char owner = ownsSession() ? 1 : 0;
      if (write(ready[1], &owner, 1) != 1) _exit(3);
      char byte = 0;
      if (read(go[0], &byte, 1) != 1) _exit(4);
      logMessage("run %d still writing", i);
      _exit(0);
    }
    runs.push_back(pid);
    char owner = 0;
    ASSERT_EQ(read(ready[0], &owner, 1), 1);
    EXPECT_EQ(owner, i == 0 ? 1 : 0);
  }
  const std::string beside = logs + "/tarvane-" + std::to_string(runs[1]) + ".log";
  // A third start beside both, ended at once.
  ChildRun third = runInChild([&] {
    initDiagnostics(root);
    return ownsSession() ? 1 : 0;
  });
  EXPECT_EQ(third.exitCode, 0);
  EXPECT_FALSE(fs::exists(logs + "/tarvane.prev.log"));
  const char ends[2] = {1, 1};
  ASSERT_EQ(write(go[1], ends, 2), 2);
  for (pid_t pid : runs) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }
  const std::string ownerLog = readText(logs + "/tarvane.log");
  EXPECT_NE(ownerLog.find("  run 0\n"), std::string::npos) << ownerLog;
  EXPECT_NE(ownerLog.find("  run 0 still writing\n"), std::string::npos) << ownerLog;
  const std::string besideLog = readText(beside);
  EXPECT_NE(besideLog.find("  run 1 still writing\n"), std::string::npos) << besideLog;
  // The third start kept the eight newest ended logs, the live one beside
  // them, and wrote its own.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(logs)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {"tarvane-" + std::to_string(runs[1]) + ".log",
                                       "tarvane.log"};
  for (int i = 4; i < 12; ++i) expected.push_back("tarvane-" + std::to_string(1000 + i) + ".log");
  std::vector<std::string> own;
  for (const std::string& name : names)
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) own.push_back(name);
  EXPECT_EQ(own.size(), 1u);  // the third start's
  for (const std::string& name : expected)
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}
