#include "app/start_args.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "diag/diagnostics.h"
#include "shell/autosave_folders.h"
#include "startmenu/library.h"
#include "support/golden.h"
#include "support/temp_folder.h"
#include "support/text_lines.h"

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
  int cards = 0;
};

// The windowed run's start-up up to the start screen's scan, in a process of
// its own (the lock is the process's), in the user folders under home.
// With stay set it then writes an autosave of the document named, as a run
// with unsaved changes does, and waits to be killed.
pid_t startRun(const TempFolder& home, bool stay, int pipeOut,
               const std::string& document = "/maps/First map.json") {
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
  const char seen[2] = {char((library.recoveries.empty() ? 0 : 1) | (ownsSession() ? 2 : 0) |
                             (previousSessionUnclean() ? 4 : 0)),
                        char(library.recoveries.size())};
  if (stay) {
    std::ofstream(config.paths.autosaveFile()) << "{}";
    std::ofstream(config.paths.autosaveNoteFile()) << document << "\n";
  }
  if (write(pipeOut, seen, 2) != 2) _exit(3);
  if (stay) {
    for (;;) pause();
  }
  releaseInstanceFolder(config.paths);
  markCleanExit();
  _exit(0);
}

StartSeen readSeen(int pipeIn) {
  char seen[2] = {};
  EXPECT_EQ(read(pipeIn, seen, 2), 2);
  return StartSeen{(seen[0] & 1) != 0, (seen[0] & 2) != 0, (seen[0] & 4) != 0, int(seen[1])};
}

// A run that ends cleanly, and what its start saw.
StartSeen startAndEnd(const TempFolder& home, int pipeEnds[2]) {
  const pid_t pid = startRun(home, false, pipeEnds[1]);
  const StartSeen seen = readSeen(pipeEnds[0]);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  return seen;
}

void killRun(pid_t pid) {
  int status = 0;
  kill(pid, SIGKILL);
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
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

// A second run beside the owner keeps its autosave and its log apart; once it
// is killed, every later start offers its map, while the owner's, still
// running, is never offered; neither run's log is renamed while it runs.
TEST(StartArgs, AKilledRunBesideTheOwnerIsOfferedAndKeepsItsLog) {
  TempFolder home;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const std::string autosave = home / "Support/Autosave";
  const std::string logs = home / "Support/Logs";

  const pid_t first = startRun(home, true, pipeEnds[1], "/maps/First.json");
  EXPECT_TRUE(readSeen(pipeEnds[0]).owner);
  const pid_t second = startRun(home, true, pipeEnds[1], "/maps/Second.json");
  StartSeen seen = readSeen(pipeEnds[0]);
  EXPECT_FALSE(seen.owner);
  const std::string secondFolder = autosave + "/instance-" + std::to_string(second);
  const std::string secondLog = logs + "/tarvane-" + std::to_string(second) + ".log";
  EXPECT_TRUE(std::filesystem::exists(secondFolder + "/autosave.json"));
  EXPECT_TRUE(instanceRunning(secondFolder));

  // Both run: nothing is offered, nothing is moved, no log is renamed.
  seen = startAndEnd(home, pipeEnds);
  EXPECT_EQ(seen.cards, 0);
  EXPECT_TRUE(std::filesystem::exists(autosave + "/autosave.json"));
  EXPECT_TRUE(std::filesystem::exists(secondFolder + "/autosave.json"));
  EXPECT_FALSE(std::filesystem::exists(logs + "/tarvane.prev.log"));

  // The second one is killed: the next start, still beside the first,
  // offers the second's map alone.
  killRun(second);
  EXPECT_FALSE(instanceRunning(secondFolder));
  seen = startAndEnd(home, pipeEnds);
  EXPECT_FALSE(seen.owner);
  EXPECT_EQ(seen.cards, 1);
  EXPECT_EQ(readBytes(secondFolder + "/recovered.txt"), "/maps/Second.json\n");
  EXPECT_FALSE(std::filesystem::exists(secondFolder + "/autosave.json"));
  EXPECT_TRUE(std::filesystem::exists(autosave + "/autosave.json"));

  // Each run's log is where it wrote it, with its own start line alone.
  for (const std::string& log : {logs + "/tarvane.log", secondLog}) {
    SCOPED_TRACE(log);
    const std::string text = readBytes(log);
    EXPECT_EQ(lines(text).size(), 1u) << text;
    EXPECT_NE(text.find(" starting"), std::string::npos) << text;
  }

  // The first one is killed too: the next start owns the session and
  // offers both maps; the second's log is still there.
  killRun(first);
  seen = startAndEnd(home, pipeEnds);
  EXPECT_TRUE(seen.owner);
  EXPECT_TRUE(seen.unclean);
  EXPECT_EQ(seen.cards, 2);
  EXPECT_EQ(readBytes(autosave + "/recovered.txt"), "/maps/First.json\n");
  EXPECT_TRUE(std::filesystem::exists(secondFolder + "/recovered.json"));
  EXPECT_TRUE(std::filesystem::exists(secondLog));
  EXPECT_EQ(lines(readBytes(logs + "/tarvane.prev.log")).size(), 1u);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// Closed runs' folders: one with an autosave stays for its recovery, one
// without goes; a run's own fresh folder never reuses a closed run's.
TEST(StartArgs, ClosedInstanceFoldersAreTidiedAndNeverReused) {
  TempFolder home;
  UserPaths paths;
  paths.autosave = home.folder("Autosave");
  // Process ids no process has: above the kernel's largest.
  home.file("Autosave/instance-99999999/autosave.json", "{}");
  home.file("Autosave/instance-99999998/.autosave.json.tmp", "{");
  home.file("Autosave/instance-99999998/instance.lock", "");
  EXPECT_TRUE(takeAutosaveFiles(paths, false, 99999999));
  EXPECT_EQ(paths.autosave, home / "Autosave/instance-99999999-2");
  EXPECT_TRUE(instanceRunning(paths.autosave));
  EXPECT_TRUE(std::filesystem::exists(home / "Autosave/instance-99999999/recovered.json"));
  EXPECT_FALSE(std::filesystem::exists(home / "Autosave/instance-99999998"));
  const std::vector<RecoveryFiles> offered = listRecoveries(paths);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].mapFile, home / "Autosave/instance-99999999/recovered.json");
  releaseInstanceFolder(paths);
  EXPECT_FALSE(std::filesystem::exists(paths.autosave));
}
