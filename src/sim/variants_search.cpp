/*
 * Runs changed copies of one scenario through the simulation and boils each run down to a verdict
 * and the ego's figures. A batch of sampled variants, a search for the value where one parameter
 * flips the outcome, and a single run with two parameters set all share the same time step. The
 * caller's scenario is left as it is. The search and the pair judge a run by criteria or contacts,
 * while the batch reports the run's own verdict.
 */
#include <algorithm>
#include <cmath>

#include "scenario/variants.h"
#include "sim/scenario_sim.h"

namespace tarvane {

namespace {

constexpr float kStep = 0.05f;

bool involves(const SimContact& c, int32_t actor) { return c.actor == actor || c.other == actor; }

bool egoCollided(const ScenarioRun& run, int32_t ego) {
  for (const SimContact& c : run.contacts)
    if (involves(c, ego)) return true;
  return false;
}

// With criteria every verdict counts; without, the ego must touch nobody, and
// without an ego any contact fails.
bool trialOutcome(const Scenario& scenario, const ScenarioRun& run) {
  if (!scenario.criteria.empty()) return run.passed();
  const int32_t ego = scenarioEgo(scenario);
  if (ego < 0) return run.contacts.empty();
  return !egoCollided(run, ego);
}

// Actor 0 stands in where there is no ego, even in a scenario without actors, so users of the
// index check it against the metrics' size first.
int32_t egoOrFirst(const Scenario& scenario) {
  const int32_t ego = scenarioEgo(scenario);
  return ego >= 0 ? ego : 0;
}

float egoTimeToCollision(const Scenario& scenario, const ScenarioRun& run) {
  const int32_t ego = egoOrFirst(scenario);
  // 1e9 reads as "never close" for an actor that has no metrics.
  return size_t(ego) < run.metrics.size() ? run.metrics[size_t(ego)].minTimeToCollision : 1e9f;
}

}  // namespace

Scenario withParameterValue(const Scenario& scenario, int32_t parameter, float value) {
  Scenario copy = scenario;
  if (parameter >= 0 && size_t(parameter) < copy.params.size()) {
    copy.params[size_t(parameter)].value = value;
    copy.params[size_t(parameter)].dist = 0;
  }
  // Runs even when the index was out of range; the copy then keeps its own values.
  copy.applyParameters();
  return copy;
}

std::vector<VariantResult> runVariants(const Network& network, const GeoCache& cache,
                                       const Scenario& scenario, int32_t samples, int32_t seed,
                                       int32_t maximum) {
  std::vector<VariantResult> out;
  const int32_t ego = egoOrFirst(scenario);
  // A negative seed wraps to a large unsigned one, so it still gives a repeatable draw request.
  for (const std::vector<float>& values :
       sampleVariants(scenario, samples, uint32_t(seed), maximum)) {
    const Scenario variant = applyVariant(scenario, values);
    const ScenarioRun run = runScenario(network, cache, variant, kStep);
    VariantResult r;
    r.values = values;
    r.passed = run.passed();
    r.egoCollided = egoCollided(run, ego);
    if (size_t(ego) < run.metrics.size()) {
      const ActorMetrics& m = run.metrics[size_t(ego)];
      r.egoMinTimeToCollision = m.minTimeToCollision;
      r.egoMinDistance = m.minDistance;
      r.egoMaxBraking = m.maxBraking;
    }
    for (const CriterionResult& c : run.results) r.outcomes.push_back(c.passed);
    out.push_back(std::move(r));
  }
  return out;
}

// Bisects between two values with opposite outcomes. runLimit bounds the scan and the halving;
// both end runs, and the closing run once a flip is found, happen regardless.
CriticalResult findCriticalValue(const Network& network, const GeoCache& cache,
                                 const Scenario& scenario, int32_t parameter, float low, float high,
                                 float tolerance, int32_t runLimit) {
  CriticalResult result;
  float lastTtc = 1e9f;
  auto trial = [&](float x) {
    const Scenario s = withParameterValue(scenario, parameter, x);
    const ScenarioRun run = runScenario(network, cache, s, kStep);
    const bool outcome = trialOutcome(s, run);
    lastTtc = egoTimeToCollision(s, run);
    result.samples.push_back({x, outcome});
    ++result.runs;
    return outcome;
  };
  result.outcomeLow = trial(low);
  result.outcomeHigh = trial(high);
  // Equal ends may hide a flip between them, so the inner eighths are tried from low upward. With
  // 0 and 8 the values are 1, 2, 3 and so on; if 3 differs, the bracket becomes 0 to 3.
  if (result.outcomeLow == result.outcomeHigh) {
    bool differs = false;
    for (int32_t k = 1; k <= 7 && result.runs < runLimit; ++k) {
      const float x = low + (high - low) * float(k) / 8.0f;
      if (trial(x) != result.outcomeLow) {
        result.outcomeHigh = !result.outcomeLow;
        high = x;
        differs = true;
        break;
      }
    }
    if (!differs) return result;
  }
  result.found = true;
  float a = low, b = high;
  // a keeps low's outcome and b the opposite. From 0 to 3 with tolerance 0.5 the width goes 1.5,
  // 0.75, 0.375: three runs. The absolute value lets low lie above high.
  while (std::fabs(b - a) > tolerance && result.runs < runLimit) {
    const float m = (a + b) / 2;
    if (trial(m) == result.outcomeLow)
      a = m;
    else
      b = m;
  }
  if (result.outcomeLow) {
    result.passSide = a;
    result.failSide = b;
  } else {
    result.passSide = b;
    result.failSide = a;
  }
  // The last halving may have passed, so the failing side runs again to make lastTtc its own. This
  // adds one run and a repeated sample.
  trial(result.failSide);
  result.failTimeToCollision = lastTtc;
  std::stable_sort(result.samples.begin(), result.samples.end(),
                   [](const std::pair<float, bool>& x, const std::pair<float, bool>& y) {
                     // Repeated values end up side by side, failures before passes.
                     if (x.first != y.first) return x.first < y.first;
                     return !x.second && y.second;
                   });
  return result;
}

ParameterPairResult runParameterPair(const Network& network, const GeoCache& cache,
                                     const Scenario& scenario, int32_t first, float firstValue,
                                     int32_t second, float secondValue) {
  Scenario copy = scenario;
  // Where both indices are the same, the second value wins.
  for (const auto& [index, value] : {std::pair{first, firstValue}, std::pair{second, secondValue}})
    if (index >= 0 && size_t(index) < copy.params.size()) {
      copy.params[size_t(index)].value = value;
      copy.params[size_t(index)].dist = 0;
    }
  copy.applyParameters();
  const ScenarioRun run = runScenario(network, cache, copy, kStep);
  ParameterPairResult r;
  r.passed = trialOutcome(copy, run);
  r.egoCollided = egoCollided(run, egoOrFirst(copy));
  r.egoMinTimeToCollision = egoTimeToCollision(copy, run);
  return r;
}

}  // namespace tarvane
