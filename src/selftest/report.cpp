/*
 * Gathers the results of a self-test run into one zip archive. The state's rows and answers are
 * written twice, as text for a reader and as JSON for programs, and the pictures, logs, crash
 * files and one exported map are added beside them. Choosing the source paths is kept apart from
 * adding them: an empty path means the source is left out. The archive goes to disk in the last
 * step, after every entry has been added.
 */
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "diag/diagnostics.h"
#include "diag/version.h"
#include "selftest/self_test_state.h"
#include "selftest/zip_writer.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

// The formatted text and its terminating zero must fit in 64 bytes; strftime leaves the buffer's
// contents unspecified when they do not.
std::string localTimeText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// Files directly in the folder, in directory order; a listing error ends
// the list where it happened.
std::vector<std::filesystem::directory_entry> folderFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::directory_entry> files;
  // With the error code a folder that is missing or cannot be read gives an empty list instead of
  // an exception.
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) files.push_back(*it);
  return files;
}

}  // namespace

const char* checkStatusName(CheckStatus status) {
  switch (status) {
    case CheckPass:
      return "PASS";
    case CheckWarn:
      return "WARN";
    // Any value other than PASS and WARN reads as FAIL, so an unexpected status is not taken for a
    // good one.
    default:
      return "FAIL";
  }
}

int32_t SelfTestState::count(CheckStatus status) const {
  int32_t n = 0;
  for (const CheckResult& c : checks) n += c.status == status ? 1 : 0;
  return n;
}

std::string selfTestReportText(const SelfTestState& state, const std::string& systemSummary,
                               const GlInfo& gl, const std::string& checkedAt) {
  std::string text = "Tarvane System Check\n" + std::string(22, '=') + "\n\n";
  text += std::string("Tarvane ") + kVersionText + " (released " + kBuildDate + "), checked " +
          checkedAt + "\n";
  text += systemSummary + "\n";
  text += "graphics: " + gl.vendor + " | " + gl.renderer + " | OpenGL " + gl.version + " | GLSL " +
          gl.glslVersion + "\n\n";
  text += std::to_string(state.count(CheckPass)) + " passed, " +
          std::to_string(state.count(CheckWarn)) + " notes, " +
          std::to_string(state.count(CheckFail)) + " failed\n\n";
  for (const CheckResult& c : state.checks) {
    std::string timing;
    // Untimed checks carry 0 and get no time; a check of 0.3 ms is printed as "(0 ms)".
    if (c.ms > 0.0) {
      char buf[48];
      std::snprintf(buf, sizeof buf, " (%.0f ms)", c.ms);
      timing = buf;
    }
    text += std::string("[") + checkStatusName(c.status) + "] " + c.group + " / " + c.name +
            timing + ": " + c.detail + "\n";
  }
  // An automatic run has nobody to answer, so the whole section is left out.
  if (!state.automatic) {
    text += "\nThe tester's answers\n" + std::string(20, '-') + "\n";
    text += "Pictures look right: ";
    // Below 0 means not answered and 1 means yes; any other value reads as no.
    text += state.looksRight < 0 ? "not answered" : state.looksRight == 1 ? "yes" : "no";
    text += "\n";
    // The description is printed only with a no, so text typed before the answer changed to yes
    // does not appear here.
    if (state.looksRight == 0 && state.looksWrong[0] != '\0')
      text += std::string("What looks wrong: ") + state.looksWrong + "\n";
    text += "File dialog: " + state.fileDialog + "\n";
    if (state.notes[0] != '\0') text += std::string("Notes: ") + state.notes + "\n";
  }
  return text;
}

std::string selfTestReportJson(const SelfTestState& state, const GlInfo& gl) {
  nlohmann::json doc;
  doc["version"] = kVersionText;
  doc["release"] = kBuildDate;
  doc["gpu"] = {{"vendor", gl.vendor}, {"renderer", gl.renderer}, {"version", gl.version}};
  nlohmann::json checks = nlohmann::json::array();
  for (const CheckResult& c : state.checks)
    checks.push_back({{"group", c.group},
                      {"name", c.name},
                      {"detail", c.detail},
                      {"result", checkStatusName(c.status)},
                      {"ms", c.ms}});
  doc["checks"] = std::move(checks);
  // Unlike the text report, the answers are written for automatic runs too, with looksRight as its
  // raw number and looksWrong whatever the answer was.
  doc["answers"] = {{"looksRight", state.looksRight},
                    {"looksWrong", std::string(state.looksWrong)},
                    {"fileDialog", state.fileDialog},
                    {"notes", std::string(state.notes)}};
  // A driver's text in another encoding must not stop the report.
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The paths under the temporary folder must match what the run creates: makeSelfTestFolder makes
// "shots", and exportCheck names its file "Test town" plus the extension.
ReportSources runReportSources(const SelfTestState& state) {
  ReportSources s;
  s.shotsDir = state.tempDir / "shots";
  s.logFile = logFilePath();
  const std::string diag = diagnosticsRoot();
  // Without a diagnostics folder both paths stay empty, and addReportSources skips them.
  if (!diag.empty()) {
    s.previousLogFile = diag + "/Logs/tarvane.prev.log";
    s.crashDir = std::filesystem::path(diag + "/Crashes");
  }
  s.exportFile = state.tempDir / "Exports" / std::filesystem::path("Test town.xodr");
  return s;
}

// Entries get fixed folders and bare file names, so the archive's layout does not depend on where
// the sources lie on this computer.
void addReportSources(ZipWriter& zip, const ReportSources& sources) {
  if (!sources.shotsDir.empty())
    for (const auto& entry : folderFiles(sources.shotsDir))
      zip.addFile("screenshots/" + entry.path().filename().string(), entry.path().string());
  if (!sources.logFile.empty()) zip.addFile("logs/tarvane.log", sources.logFile);
  if (!sources.previousLogFile.empty())
    zip.addFile("logs/tarvane.prev.log", sources.previousLogFile);
  if (!sources.crashDir.empty())
    for (const auto& entry : folderFiles(sources.crashDir)) {
      std::error_code ec;
      // Folders and other special entries are passed over, as is an entry whose type cannot be
      // read; one bad entry does not stop the rest.
      if (!entry.is_regular_file(ec) || ec) continue;
      const uintmax_t size = entry.file_size(ec);
      // The limit itself is already too large: only files below it are added, which keeps big
      // dumps out of the archive.
      if (ec || size >= kMaxCrashFileBytes) continue;
      zip.addFile("crashes/" + entry.path().filename().string(), entry.path().string());
    }
  if (!sources.exportFile.empty())
    zip.addFile("exports/Test town.xodr", sources.exportFile.string());
}

bool writeSelfTestReport(SelfTestState& state, std::string* error) {
  ZipWriter zip;
  const GlInfo& gl = glInfo();
  zip.addEntry("report.txt",
               selfTestReportText(state, systemSummary(), gl, localTimeText("%Y-%m-%d %H:%M")));
  zip.addEntry("report.json", selfTestReportJson(state, gl));
  addReportSources(zip, runReportSources(state));
  // A path already set is kept, so writing again replaces the same report instead of making a
  // second one. Otherwise the requested output path is used, then a dated name on the desktop. The
  // path stays set even when the write fails.
  if (state.reportPath.empty())
    state.reportPath = !state.outPath.empty() ? state.outPath
                                              : desktopFolder() + "/Tarvane System Check " +
                                                    localTimeText("%Y-%m-%d %H%M") + ".zip";
  return zip.write(state.reportPath, error);
}

}  // namespace tarvane
