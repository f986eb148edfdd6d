/*
 * Runs the map checks and the automatic fixes as commands. Checking leaves the map unchanged and
 * reports its findings as text or JSON, while fixing changes copies and writes the result to a
 * file. Both take the simulator key from the arguments, not from the target passed in, and both
 * return the exit status.
 */
#include "app/validate_commands.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "app/json_output.h"
#include "app/windowless.h"
#include "files/map_file.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "scenario/sim_target.h"
#include "validate/validator.h"

namespace tarvane {

namespace {

// The "--simulator" key as given; empty when none.
std::string simulatorKey(int argc, const char* const* argv) {
  return cliOption(argc, argv, 3, "--simulator", "");
}

}  // namespace

nlohmann::json findingToJson(const Finding& finding) {
  nlohmann::json fixes = nlohmann::json::array();
  for (const FixAction& a : finding.fixes)
    fixes.push_back({{"label", a.label}, {"oneClick", !a.opensEditor()}});
  nlohmann::json out = {
      {"at", {finding.position.x, finding.position.y, finding.position.z}},
      {"code", finding.code},
      {"fixes", std::move(fixes)},
      {"id", uint32_t(finding.elementId)},
      {"message", finding.message},
      {"severity", severityName(finding.severity)},
  };
  // A negative lane means none, so readers must accept findings without this key.
  if (finding.lane >= 0) out["lane"] = finding.lane;
  return out;
}

int runValidateCommand(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                       const SimTarget&) {
  // Options are looked for from index 3, after the command and the map path.
  const bool deep = cliFlag(argc, argv, 3, "--deep");
  const ValidationReport report = validateMap(net, cache, deep, simulatorKey(argc, argv));
  if (cliFlag(argc, argv, 3, "--json")) {
    nlohmann::json findings = nlohmann::json::array();
    for (const Finding& f : report.findings) findings.push_back(findingToJson(f));
    printJson({{"errors", report.errors},
               {"warnings", report.warnings},
               {"notes", report.notes},
               {"findings", std::move(findings)}});
  } else {
    // The widths are minimums: a longer code pushes its message right and is not cut.
    for (const Finding& f : report.findings)
      std::printf("%-7s %-24s %s\n", severityName(f.severity), f.code.c_str(), f.message.c_str());
    std::printf("%d error(s), %d warning(s), %d note(s)\n", report.errors, report.warnings,
                report.notes);
    std::fflush(stdout);
  }
  // Warnings and notes alone leave the status at 0.
  return report.errors != 0 ? 1 : 0;
}

int runFixCommand(int argc, const char* const* argv, const Network& source,
                  const GeoCache& sourceCache, const SimTarget&) {
  // The search starts at 4 because argv[3] is the output path.
  const std::string code = cliOption(argc, argv, 4, "--code", "");
  // fixMap works on these copies, so the caller's network and cache stay as loaded.
  Network net = source;
  GeoCache cache = sourceCache;
  const FixRun run = fixMap(net, cache, code, simulatorKey(argc, argv));
  for (const std::string& line : run.lines) std::printf("%s\n", line.c_str());
  const int fixed = run.fixed;
  std::string error;
  if (!saveMapFile(net, argv[3], &error)) {
    // Flushed first so that the buffered fix lines come out ahead of the error when both streams
    // share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "cannot save %s: %s\n", argv[3], error.c_str());
    return 1;
  }
  std::printf("%d fix(es) applied; saved %s\n", fixed, argv[3]);
  std::fflush(stdout);
  return 0;
}

}  // namespace tarvane
