#pragma once

#include <cstdint>
#include <vector>

#include "model/scenario.h"

namespace tarvane {

// Most values a range parameter gives.
inline constexpr int32_t kMaxRangeValues = 1000;
// The smallest step a range is walked with; a step of 0 gives its lower bound alone.
inline constexpr float kLeastRangeStep = 0.0001f;

// The parameter's candidate values: a range from the smaller to the larger
// bound (the smaller alone for a step of 0), the list, or count uniform samples from a Mersenne
// Twister seeded with seed; its value alone when that gives none.
std::vector<float> parameterValues(const ScenarioParameter& p, int32_t count, uint32_t seed);
// Combinations of parameter values (one value per parameter, in parameter
// order), the first parameter changing fastest; random parameters add one
// pass per sample. At most maximum combinations; one empty one without
// parameters.
std::vector<std::vector<float>> sampleVariants(const Scenario& scenario, int32_t count,
                                               uint32_t seed, int32_t maximum);
// A copy with parameter i's value set to values[i] and the parameters applied.
Scenario applyVariant(const Scenario& scenario, const std::vector<float>& values);

}  // namespace tarvane
