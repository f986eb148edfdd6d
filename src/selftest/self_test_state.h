#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "diag/system_info.h"
#include "geometry/geo_cache.h"
#include "model/network.h"

namespace tarvane {

enum CheckStatus : int32_t { CheckPass = 0, CheckWarn = 1, CheckFail = 2 };

// "PASS", "WARN" or "FAIL".
const char* checkStatusName(CheckStatus status);

// One row of the self-test's results.
struct CheckResult {
  std::string group;
  std::string name;
  std::string detail;
  CheckStatus status = CheckPass;
  double ms = 0.0;  // 0: not timed
};

// What one self-test run finds and asks, without its window: the check
// rows, the tester's answers and where the files go.
struct SelfTestState {
  bool automatic = false;
  std::string outPath;  // empty without "--out"
  std::vector<CheckResult> checks;
  std::filesystem::path tempDir;
  std::string reportPath;  // set by the first report written
  Network town;
  GeoCache cache;
  std::string savedMapPath;  // set by a good save and open
  int32_t looksRight = -1;   // -1 not answered, 1 yes, 0 no
  char looksWrong[1000] = {};
  std::string fileDialog = "not tried";
  char notes[4000] = {};

  int32_t count(CheckStatus status) const;
};

// The report's plain text. The system and graphics lines are given so that
// the text does not depend on the machine it is made on.
std::string selfTestReportText(const SelfTestState& state, const std::string& systemSummary,
                               const GlInfo& gl, const std::string& checkedAt);
// The report as JSON text.
std::string selfTestReportJson(const SelfTestState& state, const GlInfo& gl);

// Where the archive's files beside the report come from.
struct ReportSources {
  std::filesystem::path shotsDir;
  std::string logFile;
  std::string previousLogFile;
  std::filesystem::path crashDir;
  std::filesystem::path exportFile;
};

// The sources of a run: its temporary folder and the diagnostics folders.
ReportSources runReportSources(const SelfTestState& state);

// Crash files of this size or more stay out of the archive.
inline constexpr uintmax_t kMaxCrashFileBytes = 0x4000000;

class ZipWriter;
// Adds the pictures, the logs, the crash files and the OpenDRIVE export,
// each when it can be read; missing folders add nothing.
void addReportSources(ZipWriter& zip, const ReportSources& sources);

// Builds the archive from scratch and writes it: "report.txt" and
// "report.json" first, then the sources. The first call chooses
// reportPath (outPath, else a dated name on the desktop); later calls
// replace the same file. Error: "cannot write <path>".
bool writeSelfTestReport(SelfTestState& state, std::string* error);

}  // namespace tarvane
