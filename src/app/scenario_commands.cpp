/*
 * Runs a scenario from the command line in three ways: once, over sampled variants, or in search
 * of the parameter value where its outcome changes. Each command first gets its own copy of the
 * scenario through lookUp, passes it to the simulation, and prints the result as text or, with
 * "--json", as one document. The exit code of the first two carries the verdict, while the search
 * returns 0 whether or not it finds a limit.
 */
#include "app/scenario_commands.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/json_output.h"
#include "app/windowless.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "scenario/scenario_templates.h"
#include "sim/scenario_sim.h"

namespace tarvane {

namespace {

// Used by the single run only; the variants and the critical search are called without a step.
constexpr float kCommandStep = 0.05f;

// Writes the reason to standard error itself, so callers only return 1.
bool lookUp(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
            Scenario& scenario) {
  std::string error;
  if (argc < 4 || !findOrBuildScenario(net, cache, argv[3], scenario, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
}

// A bound from the command line: empty keeps the default; anything but a
// whole finite decimal number is refused.
bool readBound(const std::string& text, const char* option, float& value) {
  // The callers pass "" when the option is absent, and value then keeps the default they put in
  // it.
  if (text.empty()) return true;
  float v = 0.0f;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // Three separate refusals: no number or one out of float's range, text left over as in "12.5m",
  // and "inf" or "nan", which from_chars accepts. The value is left untouched in each case.
  if (ec != std::errc() || ptr != end || !std::isfinite(v)) {
    std::fprintf(stderr, "%s needs a finite number, not \"%s\"\n", option, text.c_str());
    return false;
  }
  value = v;
  return true;
}

}  // namespace

bool findOrBuildScenario(const Network& net, const GeoCache& cache, const std::string& name,
                         Scenario& out, std::string* error) {
  // The map's scenarios are searched first, so one named like a template's id hides that template,
  // and the first of several equal names wins.
  for (const Scenario& s : net.scenarios)
    if (s.name == name) {
      // A copy, so the caller can change it without touching the map.
      out = s;
      return true;
    }
  int32_t index = -1;
  if (findScenarioTemplate(name, index))
    return buildScenario(index, net, cache, 0, -1, 0.0f, out, error);
  // The pointer may be null, which is the default in the header. A template that is found but
  // can't be built doesn't get here: buildScenario's own result is returned above.
  if (error)
    *error = "no scenario called \"" + name + "\" on this map (and no template with that id)";
  return false;
}

int runScenarioCommand(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                       const SimTarget&) {
  Scenario scenario;
  if (!lookUp(argc, argv, net, cache, scenario)) return 1;
  const bool json = cliFlag(argc, argv, 4, "--json");
  const ScenarioRun run = runScenario(net, cache, scenario, kCommandStep);
  const bool passed = run.passed();
  if (json) {
    nlohmann::json criteria = nlohmann::json::array();
    for (const CriterionResult& r : run.results)
      criteria.push_back(
          {{"pass", r.passed}, {"what", r.text}, {"measured", r.value}, {"at", r.time}});
    nlohmann::json contacts = nlohmann::json::array();
    for (const SimContact& c : run.contacts)
      contacts.push_back({{"t", c.time}, {"a", c.actor}, {"b", c.other}});
    const int code = printJson({{"scenario", scenario.name},
                                {"duration", run.duration},
                                {"passed", passed},
                                {"criteria", std::move(criteria)},
                                {"contacts", std::move(contacts)}});
    // A failed write returns here, so a scenario that passed still ends with a nonzero code when
    // its result was lost.
    if (code != 0) return code;
  } else {
    for (const CriterionResult& r : run.results)
      std::printf("%s  %s\n", r.passed ? "pass" : "FAIL", r.text.c_str());
    std::printf("%s: %s after %.1f s (%zu contact(s))\n", scenario.name.c_str(),
                passed ? "passed" : "failed", double(run.duration), run.contacts.size());
  }
  return passed ? 0 : 1;
}

int runVariantsCommand(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                       const SimTarget&) {
  Scenario scenario;
  if (!lookUp(argc, argv, net, cache, scenario)) return 1;
  const bool json = cliFlag(argc, argv, 4, "--json");
  // atoi gives 0 for text that is no number, and the maximum lifts that and negative counts to 1:
  // "abc" and "-5" both give 1, and a missing option gives 3.
  const int32_t samples =
      std::max(1, std::atoi(cliOption(argc, argv, 4, "--samples", "3").c_str()));
  const std::vector<VariantResult> results = runVariants(net, cache, scenario, samples, 1, 500);
  int32_t passedCount = 0;
  for (const VariantResult& r : results) passedCount += r.passed ? 1 : 0;
  if (json) {
    nlohmann::json variants = nlohmann::json::array();
    // A minimum time to collision of 1e8 or more is written as -1, so 2.5 stays 2.5 and 1e9
    // becomes -1; readers must not take -1 for a time.
    for (const VariantResult& r : results)
      variants.push_back(
          {{"values", r.values},
           {"passed", r.passed},
           {"collision", r.egoCollided},
           {"minTTC", r.egoMinTimeToCollision < 1e8f ? r.egoMinTimeToCollision : -1.0f},
           {"minDist", r.egoMinDistance}});
    const int code = printJson(
        {{"scenario", scenario.name}, {"variants", std::move(variants)}, {"passed", passedCount}});
    if (code != 0) return code;
  } else {
    std::printf("%s: %d of %zu variants pass\n", scenario.name.c_str(), passedCount,
                results.size());
  }
  // One failing variant is enough for exit code 1: 7 of 8 passing gives 1, 8 of 8 gives 0.
  return size_t(passedCount) == results.size() ? 0 : 1;
}

int runCriticalCommand(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                       const SimTarget&) {
  Scenario scenario;
  if (!lookUp(argc, argv, net, cache, scenario)) return 1;
  const std::string name = argc > 4 ? argv[4] : "";
  int32_t parameter = -1;
  // The loop doesn't stop at a match, so the last of several parameters with the same name is
  // used; -1 remains when none matches.
  for (size_t i = 0; i < scenario.params.size(); ++i)
    if (scenario.params[i].name == name) parameter = int32_t(i);
  if (parameter < 0) {
    std::fprintf(stderr, "the scenario has no parameter called %s\n", name.c_str());
    return 1;
  }
  const ScenarioParameter& p = scenario.params[size_t(parameter)];
  // With dist 1 the parameter's own limits are the default range; otherwise it is half to one and
  // a half times its value, so 20 gives 10 to 30.
  float lo = p.dist == 1 ? p.lo : p.value * 0.5f;
  float hi = p.dist == 1 ? p.hi : p.value * 1.5f;
  // A refused bound ends with 2, apart from the 1 for an unknown scenario or parameter. When
  // "--lo" is refused, "--hi" is not looked at.
  if (!readBound(cliOption(argc, argv, 5, "--lo", ""), "--lo", lo) ||
      !readBound(cliOption(argc, argv, 5, "--hi", ""), "--hi", hi))
    return 2;
  // The range's width over 200 is passed along, 0.1 for 10 to 30; fabs keeps it from going
  // negative when the bounds come in reverse order.
  const CriticalResult r =
      findCriticalValue(net, cache, scenario, parameter, lo, hi, std::fabs(hi - lo) / 200.0f, 40);
  if (cliFlag(argc, argv, 5, "--json")) {
    nlohmann::json samples = nlohmann::json::array();
    for (const auto& [value, pass] : r.samples)
      samples.push_back({{"value", value}, {"pass", pass}});
    // The exit code tells only whether the output was written; a reader learns from "found"
    // whether there is a limit.
    return printJson({{"samples", std::move(samples)},
                      {"found", r.found},
                      {"passSide", r.passSide},
                      {"failSide", r.failSide},
                      {"runs", r.runs}});
  }
  // Without a limit, the outcome at the low end stands for the whole range in the message.
  if (r.found)
    std::printf("%s: passes at %g, fails at %g (%d runs)\n", name.c_str(), double(r.passSide),
                double(r.failSide), r.runs);
  else
    std::printf("%s: %s everywhere from %g to %g (%d runs)\n", name.c_str(),
                r.outcomeLow ? "passes" : "fails", double(lo), double(hi), r.runs);
  return 0;
}

}  // namespace tarvane
