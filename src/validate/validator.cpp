/*
 * Builds the validation report of a map. The check families append to one shared list in a fixed
 * order, followed by scenario messages and the optional round-trip and simulator checks; the list
 * is then sorted and counted by severity. Between the families, profileMark can print how long
 * each one took.
 */
#include "validate/validator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "scenario/scenario_check.h"
#include "scenario/sim_target.h"

namespace tarvane {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

void profileMark(const char* label) {
  static const bool on = std::getenv("TARVANE_PROFILE") != nullptr;
  // The mark is shared by all calls and moves on in each, printing or not. A null label therefore
  // just restarts the timing, as validateMap does before its first check.
  static Clock::time_point mark = Clock::now();
  const Clock::time_point now = Clock::now();
  if (on && label) {
    const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
    std::fprintf(stderr, "    validate %-10s %.1f ms\n", label, ms);
  }
  mark = now;
}

ValidationReport validateMap(const Network& network, const GeoCache& cache, bool deep,
                             const std::string& simulator) {
  const Clock::time_point start = Clock::now();
  ValidationReport report;
  report.deep = deep;
  {
    TopologyScope topology(network);
    profileMark(nullptr);
    checkTraffic(network, cache, report.findings);
    profileMark("traffic");
    checkCrossings(network, cache, report.findings);
    profileMark("crossings");
    checkGeometry(network, cache, report.findings);
    profileMark("geometry");
    checkObjects(network, cache, report.findings);
    profileMark("objects");
    checkJoins(network, report.findings);
    profileMark("joins");

    for (size_t i = 0; i < network.scenarios.size(); ++i) {
      const Scenario& sc = network.scenarios[i];
      for (const std::string& m : checkScenario(network, sc)) {
        Finding& f = addFinding(report.findings, 1, "scenario",
                                "Scenario \"" + sc.name + "\": " + m, 0, 0, vec3(0.0f));
        // The scenario's index travels in the fix's float value.
        f.fixes.push_back(makeFix(19, "Open it in the Scenarios tool", 0, 0, -1, float(i)));
      }
    }
    if (deep) checkOpenDriveRoundTrip(network, cache, report.findings);
    if (!simulator.empty() && simulator != "generic")
      simTargetFindings(network, cache, simulator, report);

    // Stable, so findings of equal severity stay in the order the checks added them.
    std::stable_sort(report.findings.begin(), report.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.severity < b.severity; });
    // Any severity other than 0 or 1 counts as a note.
    for (const Finding& f : report.findings) {
      if (f.severity == 0)
        ++report.errors;
      else if (f.severity == 1)
        ++report.warnings;
      else
        ++report.notes;
    }
    report.milliseconds =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) /
        1e6;
  }
  return report;
}

}  // namespace tarvane
