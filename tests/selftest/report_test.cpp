/*
 * Checks the self-test report as plain text, as JSON and as a zip archive. The text and JSON tests
 * fill a SelfTestState by hand and pass a fixed driver, so the output can be compared exactly. The
 * archive tests start from ReportRun, which places the working folder and the output file in a
 * temporary folder with Unicode names. Those that look at the sources call runReportSources first
 * and then replace the log and crash paths, so that the files of the machine running the tests
 * stay out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "selftest/self_test_state.h"
#include "selftest/zip_writer.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "zip_reading.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

GlInfo someDriver() {
  GlInfo gl;
  gl.vendor = "Mesa";
  gl.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
  gl.version = "4.5 (Core Profile) Mesa 22.3.6";
  gl.glslVersion = "4.50";
  gl.major = 4;
  gl.minor = 5;
  return gl;
}

// The computer line and the time are passed in as fixed text, which keeps the report the same on
// every run.
std::string textOf(const SelfTestState& state) {
  return selfTestReportText(state, "Debian 12 (x64), cpu, 8 threads, 16.0 GB RAM", someDriver(),
                            "2026-12-14 15:20");
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SelfTestReport, TextHasTheHeadingCountsAndOneLinePerCheck) {
  SelfTestState state;
  state.automatic = true;
  // Times are rounded to whole milliseconds: 12.4 gives 12 and 0.6 gives 1. A time of 0.0 means
  // there is nothing to show, so the Computer line has no brackets.
  state.checks = {{"Files", "Write", "/tmp/x", CheckPass, 12.4},
                  {"System", "Computer", "4 GB", CheckWarn, 0.0},
                  {"Exports", "USD", "no file was written", CheckFail, 0.6}};
  EXPECT_EQ(textOf(state),
            "Tarvane System Check\n"
            "======================\n"
            "\n"
            "Tarvane 0.9.0 (released 2026-10-30), checked 2026-12-14 15:20\n"
            "Debian 12 (x64), cpu, 8 threads, 16.0 GB RAM\n"
            "graphics: Mesa | llvmpipe (LLVM 15.0.6, 256 bits) | OpenGL 4.5 (Core Profile) Mesa "
            "22.3.6 | GLSL 4.50\n"
            "\n"
            "1 passed, 1 notes, 1 failed\n"
            "\n"
            "[PASS] Files / Write (12 ms): /tmp/x\n"
            "[WARN] System / Computer: 4 GB\n"
            "[FAIL] Exports / USD (1 ms): no file was written\n");
}

TEST(SelfTestReport, TheTestersAnswersShowOnlyWhereTheyMeanSomething) {
  struct Case {
    const char* what;
    int32_t looksRight;
    const char* wrong;
    const char* notes;
    std::string block;
  };
  // The leading newline is the blank line between the checks and the answers.
  const std::string head = "\nThe tester's answers\n--------------------\n";
  // -1 is unanswered, 0 no and 1 yes. What looks wrong is printed only with a no, so text typed
  // before switching to yes is dropped. Empty notes leave out their line.
  const std::vector<Case> cases = {
      {"nothing answered", -1, "", "",
       head + "Pictures look right: not answered\nFile dialog: not tried\n"},
      {"no, with what", 0, "black sky", "",
       head + "Pictures look right: no\nWhat looks wrong: black sky\nFile dialog: not tried\n"},
      {"no, without what", 0, "", "", head + "Pictures look right: no\nFile dialog: not tried\n"},
      {"yes after typing what", 1, "black sky", "fine",
       head + "Pictures look right: yes\nFile dialog: not tried\nNotes: fine\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelfTestState state;
    state.looksRight = c.looksRight;
    std::snprintf(state.looksWrong, sizeof state.looksWrong, "%s", c.wrong);
    std::snprintf(state.notes, sizeof state.notes, "%s", c.notes);
    const std::string text = textOf(state);
    // Must stop the test here: with a shorter text the subtraction below would wrap around and
    // substr would throw.
    ASSERT_GE(text.size(), c.block.size());
    EXPECT_EQ(text.substr(text.size() - c.block.size()), c.block);
    // The same answers again, now in an automatic run, where the text report leaves out the whole
    // section.
    state.automatic = true;
    EXPECT_FALSE(contains(textOf(state), "The tester's answers"));
  }
}

TEST(SelfTestReport, JsonHoldsTheRowsAndTheAnswersEvenOfAnAutomaticRun) {
  SelfTestState state;
  state.automatic = true;
  // A driver text in another encoding must not stop the report.
  state.checks = {{"Graphics", "OpenGL 4.1 driver", "Vendor \xE9t\xE9", CheckWarn, 0.0},
                  {"Files", "Write", "/tmp/Grüße", CheckPass, 3.5}};
  // The byte E9 in the first check is not valid UTF-8 on its own. By default nlohmann's dump
  // throws on such a string, so getting a document that parses shows that the writer handles it.
  const nlohmann::json doc = nlohmann::json::parse(selfTestReportJson(state, someDriver()));
  std::vector<std::string> keys;
  for (const auto& item : doc.items()) keys.push_back(item.key());
  // nlohmann::json keeps object keys sorted, so this order is alphabetical and says nothing about
  // the order of writing.
  EXPECT_EQ(keys, (std::vector<std::string>{"answers", "checks", "gpu", "release", "version"}));
  EXPECT_EQ(doc["version"], "0.9.0");
  EXPECT_EQ(doc["release"], "2026-10-30");
  EXPECT_EQ(doc["gpu"]["renderer"], "llvmpipe (LLVM 15.0.6, 256 bits)");
  // Unlike the text report, the JSON keeps the answers in an automatic run, with their untouched
  // values.
  EXPECT_EQ(doc["answers"]["looksRight"], -1);
  EXPECT_EQ(doc["answers"]["fileDialog"], "not tried");
  ASSERT_EQ(doc["checks"].size(), 2u);
  EXPECT_EQ(doc["checks"][0]["result"], "WARN");
  EXPECT_EQ(doc["checks"][1]["detail"], "/tmp/Grüße");
  EXPECT_EQ(doc["checks"][1]["ms"], 3.5);
}

// A run's state with its working folder and archive in a temporary folder.
struct ReportRun {
  TempFolder t;
  SelfTestState state;
  ReportRun() {
    // The working folder exists from the start but is empty: a test that needs shots or exports
    // adds them itself.
    state.tempDir = fs::path(t.folder("Tarvane self-test Ünïcødé 地図 101500"));
    state.outPath = t / "Grüße 地図/c.zip";
    // The folder for the archive is made here, so these tests do not depend on the writer creating
    // it.
    fs::create_directories(fs::path(t / "Grüße 地図"));
  }
};

TEST(SelfTestReport, ReportAloneIsAnArchiveOutsideReadersAccept) {
  ReportRun run;
  std::string error;
  ASSERT_TRUE(writeSelfTestReport(run.state, &error)) << error;
  EXPECT_EQ(run.state.reportPath, run.state.outPath);
  const std::vector<ReadZipEntry> entries = readZip(fileBytes(run.state.reportPath));
  // The two report files come first. More entries may follow, so only a minimum is required.
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "report.txt");
  EXPECT_EQ(entries[1].name, "report.json");
  // Python's zipfile serves as a second opinion next to the suite's own reader. It exits with an
  // error if it cannot open the file as an archive.
  const ToolRun python = runTool({"/usr/bin/python3", "-m", "zipfile", "-t", run.state.reportPath});
  EXPECT_EQ(python.code, 0) << python.out << python.err;
  const ToolRun list = runTool({"/usr/bin/python3", "-m", "zipfile", "-l", run.state.reportPath});
  EXPECT_TRUE(contains(list.out, "report.json")) << list.out;
}

TEST(SelfTestReport, WritingAgainReplacesTheSameFile) {
  ReportRun run;
  // Without an output path the writer picks the place itself: a file in the home folder, which the
  // next line points into the temporary folder.
  run.state.outPath.clear();
  ScopedEnv home("HOME", run.t.folder("home"));
  ASSERT_TRUE(writeSelfTestReport(run.state, nullptr));
  // Copied, because the second call may write to reportPath again.
  const std::string first = run.state.reportPath;
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(run.t / "home"));
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the rest
  // of the name open.
  EXPECT_EQ(fs::path(first).filename().string().rfind("Tarvane System Check ", 0), 0u);
  run.state.looksRight = 0;
  std::snprintf(run.state.looksWrong, sizeof run.state.looksWrong, "%s", "no trees");
  ASSERT_TRUE(writeSelfTestReport(run.state, nullptr));
  EXPECT_EQ(run.state.reportPath, first);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(run.t / "home")) {
    (void)entry;
    ++files;
  }
  // One file means that the second report took the place of the first and that no partial file was
  // left beside it.
  EXPECT_EQ(files, 1u);
  const std::vector<ReadZipEntry> entries = readZip(fileBytes(first));
  const ReadZipEntry* text = zipEntry(entries, "report.txt");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(contains(text->data, "What looks wrong: no trees"));
}

TEST(SelfTestReport, SourcesComeFromTheUnicodeFolderAndBigCrashFilesStayOut) {
  ReportRun run;
  const fs::path shots = run.state.tempDir / "shots";
  fs::create_directories(shots);
  { std::ofstream(shots / "Rendered-3D.png") << "png"; }
  fs::create_directories(run.state.tempDir / "Exports");
  { std::ofstream(run.state.tempDir / "Exports" / "Test town.xodr") << "<OpenDRIVE/>"; }
  const fs::path crashes = fs::path(run.t.folder("Crashes"));
  { std::ofstream(crashes / "crash-1.txt") << "stack"; }
  // Files in the subfolder "handled" must stay out: old.txt is missing from the expected names.
  fs::create_directories(crashes / "handled");
  { std::ofstream(crashes / "handled" / "old.txt") << "sent"; }
  {
    std::ofstream(crashes / "crash-1.dmp") << "";
    // resize_file gives the size without writing the data. 1 << 20 bytes is 1 MiB and goes in,
    // while a file of exactly kMaxCrashFileBytes is already too big.
    fs::resize_file(crashes / "crash-1.dmp", 1 << 20);
    std::ofstream(crashes / "crash-2.dmp") << "";
    fs::resize_file(crashes / "crash-2.dmp", kMaxCrashFileBytes);
  }
  ReportSources sources = runReportSources(run.state);
  sources.logFile = run.t.file("Logs/tarvane.log", "log line\n");
  // This file does not exist. A missing log is skipped without an entry.
  sources.previousLogFile = run.t / "Logs/missing.prev.log";
  sources.crashDir = crashes;
  ZipWriter zip;
  addReportSources(zip, sources);
  std::vector<std::string> names;
  for (const ZipEntry& e : zip.entries()) names.push_back(e.name);
  // Sorted because a directory is listed in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"crashes/crash-1.dmp", "crashes/crash-1.txt",
                                             "exports/Test town.xodr", "logs/tarvane.log",
                                             "screenshots/Rendered-3D.png"}));
}

// The logs and crash files go in as the program wrote them: a link put in
// their place is not followed to the file it names.
TEST(SelfTestReport, LinksInPlaceOfTheLogsAreNotFollowed) {
  ReportRun run;
  const std::string secret = run.t.file("secret.txt", "not for the report\n");
  fs::create_directories(fs::path(run.t / "Logs"));
  const fs::path crashes = fs::path(run.t.folder("Crashes"));
  ReportSources sources = runReportSources(run.state);
  sources.logFile = run.t / "Logs/tarvane.log";
  sources.previousLogFile = run.t / "Logs/tarvane.prev.log";
  sources.crashDir = crashes;
  // Both logs and one crash file become links to the same readable file, so following any of them
  // would add an entry.
  for (const fs::path& link :
       {fs::path(sources.logFile), fs::path(sources.previousLogFile), crashes / "crash-1.txt"})
    fs::create_symlink(secret, link);
  ZipWriter zip;
  addReportSources(zip, sources);
  // The working folder holds no shots or exports in this run, so nothing else could fill the
  // archive.
  EXPECT_TRUE(zip.entries().empty());
}

}  // namespace
}  // namespace tarvane
