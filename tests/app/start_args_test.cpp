#include "app/start_args.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "diag/diagnostics.h"
#include "startmenu/library.h"
#include "support/temp_folder.h"

using namespace tarvane;

TEST(StartArgs, SelfTestOptionsAndTheFileArgument) {
  auto parse = [](std::vector<const char*> a) {
    a.insert(a.begin(), "tarvane");
    return parseStartArgs(int(a.size()), const_cast<char**>(a.data()));
  };
  StartArgs s = parse({"--self-test", "--auto", "--out", "r.txt", "--what"});
  EXPECT_TRUE(s.selfTest);
  EXPECT_TRUE(s.selfTestOptions.autoRun);
  EXPECT_EQ(s.selfTestOptions.outPath, "r.txt");
  EXPECT_TRUE(s.fileArgument.empty());
  EXPECT_EQ(parse({"--self-test", "--out"}).selfTestOptions.outPath, "");
  EXPECT_EQ(parse({"-psn_0_123"}).fileArgument, "");
  EXPECT_FALSE(parse({"map.json"}).selfTest);
}

TEST(StartArgs, OptionsAreNeverTakenForTheFile) {
  const struct {
    std::vector<const char*> args;
    const char* file;
    const char* unknown;
  } cases[] = {
      {{"map.json"}, "map.json", ""},
      {{"-psn_0_123", "--bogus", "b.json"}, "b.json", "--bogus"},
      {{"a.json", "-x", "--y", "b.json"}, "a.json", "-x"},
      {{"--help"}, "", "--help"},
      {{"-"}, "", "-"},
      {{"./-odd.json"}, "./-odd.json", ""},
  };
  for (const auto& c : cases) {
    std::vector<const char*> a = c.args;
    a.insert(a.begin(), "tarvane");
    const StartArgs s = parseStartArgs(int(a.size()), const_cast<char**>(a.data()));
    SCOPED_TRACE(a[1]);
    EXPECT_EQ(s.fileArgument, c.file);
    EXPECT_EQ(s.unknownOption, c.unknown);
  }
  EXPECT_EQ(unknownOptionMessage("--help"),
            "unknown option --help; tarvane --help-cli lists the commands");
}

TEST(StartArgs, LeftoverAutosaveBecomesTheRecoveryFiles) {
  TempFolder dir;
  UserPaths paths;
  paths.autosave = dir.str();
  EXPECT_FALSE(recoverAutosave(paths));
  dir.file("autosave.json", "{}");
  EXPECT_TRUE(recoverAutosave(paths));
  EXPECT_TRUE(std::filesystem::exists(dir / "recovered.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "autosave.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "recovered.txt"));

  dir.file("autosave.json", "{}");
  dir.file("autosave.txt", "note");
  EXPECT_TRUE(recoverAutosave(paths));
  EXPECT_TRUE(std::filesystem::exists(dir / "recovered.txt"));
}

namespace {

// What one start of the program found, as a forked process reports it.
struct StartSeen {
  bool card = false;  // the start screen offers to restore unsaved changes
  bool owner = false;
  bool unclean = false;
};

// The windowed run's start-up up to the start screen's scan, in a process of
// its own (the lock is the process's), in the user folders under home.
// With stay set it then writes an autosave, as a run with unsaved changes
// does, and waits to be killed.
pid_t startRun(const TempFolder& home, bool stay, int pipeOut) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  AppConfig config;
  config.paths.support = home / "Support";
  config.paths.autosave = home / "Support/Autosave";
  std::filesystem::create_directories(config.paths.autosave);
  initDiagnostics(config.paths.support);
  takeAutosaveFiles(config.paths, ownsSession(), long(getpid()));
  Library library;
  library.rescan(config);
  const char seen = char((library.recoveryAvailable ? 1 : 0) | (ownsSession() ? 2 : 0) |
                         (previousSessionUnclean() ? 4 : 0));
  if (stay) {
    std::ofstream(config.paths.autosaveFile()) << "{}";
    std::ofstream(config.paths.autosaveNoteFile()) << "/maps/First map.json\n";
  }
  if (write(pipeOut, &seen, 1) != 1) _exit(3);
  if (stay) {
    for (;;) pause();
  }
  markCleanExit();
  _exit(0);
}

StartSeen readSeen(int pipeIn) {
  char seen = 0;
  EXPECT_EQ(read(pipeIn, &seen, 1), 1);
  return StartSeen{(seen & 1) != 0, (seen & 2) != 0, (seen & 4) != 0};
}

}  // namespace

TEST(StartArgs, OnlyTheSessionsOwnerIsOfferedAnUnsavedMapOfADeadRun) {
  TempFolder home;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const std::string autosave = home / "Support/Autosave/autosave.json";

  // The first run holds the session and autosaves its unsaved map.
  const pid_t first = startRun(home, true, pipeEnds[1]);
  ASSERT_GT(first, 0);
  StartSeen seen = readSeen(pipeEnds[0]);
  EXPECT_TRUE(seen.owner);
  EXPECT_FALSE(seen.card);

  // A second run beside it says nothing of the first one's autosave, leaves
  // it where it is, and its clean end leaves the first one's lock.
  const pid_t second = startRun(home, false, pipeEnds[1]);
  seen = readSeen(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(seen.owner);
  EXPECT_FALSE(seen.card);
  EXPECT_FALSE(seen.unclean);
  EXPECT_TRUE(std::filesystem::exists(autosave));
  EXPECT_FALSE(std::filesystem::exists(home / "Support/Autosave/recovered.json"));
  EXPECT_TRUE(std::filesystem::exists(home / "Support/session.lock"));

  // The first run is killed: the next start owns the session and offers its map.
  kill(first, SIGKILL);
  ASSERT_EQ(waitpid(first, &status, 0), first);
  const pid_t third = startRun(home, false, pipeEnds[1]);
  seen = readSeen(pipeEnds[0]);
  ASSERT_EQ(waitpid(third, &status, 0), third);
  EXPECT_TRUE(seen.owner);
  EXPECT_TRUE(seen.unclean);
  EXPECT_TRUE(seen.card);
  EXPECT_FALSE(std::filesystem::exists(autosave));
  EXPECT_TRUE(std::filesystem::exists(home / "Support/Autosave/recovered.json"));
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}
