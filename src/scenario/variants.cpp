#include "scenario/variants.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tarvane {

std::vector<float> parameterValues(const ScenarioParameter& p, int32_t count, uint32_t seed) {
  const float lo = std::min(p.lo, p.hi);
  const float hi = std::max(p.lo, p.hi);
  std::vector<float> values;
  if (p.dist == kDistRange && p.step == 0.0f) {
    // No step: one run, not a thousand of nearly the same value.
    values.push_back(lo);
  } else if (p.dist == kDistRange) {
    const float step = std::max(std::fabs(p.step), kLeastRangeStep);
    // Accumulated in single precision, as the values are stored.
    for (float g = lo; g <= hi + step * 0.001f && int32_t(values.size()) < kMaxRangeValues;
         g += step)
      values.push_back(std::min(g, hi));
  } else if (p.dist == kDistList) {
    values = p.list;
  } else if (p.dist == kDistRandom) {
    std::mt19937 rng(seed);
    const int32_t n = std::max(count, 1);
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t u = rng();
      values.push_back(lo + (hi - lo) * (float(u >> 8) * 0x1p-24f));
    }
  }
  if (values.empty()) values.push_back(p.value);
  return values;
}

std::vector<std::vector<float>> sampleVariants(const Scenario& scenario, int32_t count,
                                               uint32_t seed, int32_t maximum) {
  const size_t n = scenario.params.size();
  if (n == 0) return {std::vector<float>{}};
  std::vector<std::vector<float>> values(n);
  std::vector<bool> random(n);
  bool anyRandom = false;
  // Pass r reads random value r and every pass adds a variant, so no more
  // than the maximum are ever read: drawing more only costs memory.
  const int32_t draw = std::min(std::max(count, 1), std::max(maximum, 1));
  for (size_t j = 0; j < n; ++j) {
    values[j] = parameterValues(scenario.params[j], draw, seed + 7919u * uint32_t(j));
    random[j] = scenario.params[j].dist == kDistRandom;
    anyRandom = anyRandom || random[j];
  }
  const int32_t passes = anyRandom ? std::max(count, 1) : 1;
  std::vector<std::vector<float>> out;
  for (int32_t r = 0; r < passes && int32_t(out.size()) < maximum; ++r) {
    std::vector<size_t> counter(n, 0);
    for (;;) {
      if (int32_t(out.size()) >= maximum) break;
      std::vector<float> combo(n);
      for (size_t j = 0; j < n; ++j)
        combo[j] = random[j] ? values[j][size_t(r) % values[j].size()] : values[j][counter[j]];
      out.push_back(std::move(combo));
      // An odometer over the non-random parameters, the first fastest.
      bool carried = true;
      for (size_t j = 0; j < n && carried; ++j) {
        if (random[j]) continue;
        if (++counter[j] < values[j].size()) {
          carried = false;
        } else {
          counter[j] = 0;
        }
      }
      if (carried) break;
    }
  }
  return out;
}

Scenario applyVariant(const Scenario& scenario, const std::vector<float>& values) {
  Scenario copy = scenario;
  for (size_t i = 0; i < copy.params.size() && i < values.size(); ++i)
    copy.params[i].value = values[i];
  copy.applyParameters();
  return copy;
}

}  // namespace tarvane
