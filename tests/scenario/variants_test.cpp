/*
 * Checks how scenario parameters become runs. parameterValues expands one parameter into its
 * values, sampleVariants combines the values of several under a cap, and applyVariant writes one
 * combination into a scenario. The helpers set the distribution by number: 1 is a stepped range, 2
 * a list, 3 seeded random values. The combination tests take their expected random values from
 * parameterValues, so both functions have to draw the same stream.
 */
#include "scenario/variants.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace tarvane;

namespace {

ScenarioParameter range(float lo, float hi, float step) {
  ScenarioParameter p;
  p.dist = 1;
  p.lo = lo;
  p.hi = hi;
  p.step = step;
  return p;
}

ScenarioParameter list(std::vector<float> values) {
  ScenarioParameter p;
  p.dist = 2;
  p.list = std::move(values);
  return p;
}

ScenarioParameter uniform(float lo, float hi) {
  ScenarioParameter p;
  p.dist = 3;
  p.lo = lo;
  p.hi = hi;
  return p;
}

}  // namespace

TEST(Variants, ParameterValues) {
  using V = std::vector<float>;
  struct Case {
    const char* name;
    ScenarioParameter p;
    V values;
  };
  ScenarioParameter fixed;
  fixed.value = 4.5f;
  // With nothing to choose from, an empty list falls back to the parameter's own value, as an
  // unknown distribution does.
  ScenarioParameter emptyList = list({});
  emptyList.value = 3.0f;
  ScenarioParameter unknown = range(0, 9, 1);
  unknown.dist = 7;
  unknown.value = 1.5f;
  const Case cases[] = {
      {"descending bounds, negative step", range(10, 0, -2.5f), V{0, 2.5f, 5, 7.5f, 10}},
      {"step 0.3 stops short of 1.2", range(0, 1, 0.3f), V{0, 0.3f, 0.6f, 0.90000004f}},
      {"step 0.25 reaches 1", range(0, 1, 0.25f), V{0, 0.25f, 0.5f, 0.75f, 1}},
      {"fixed", fixed, V{4.5f}},
      {"empty list", emptyList, V{3.0f}},
      {"list", list({3, 1, 2}), V{3, 1, 2}},
      {"unknown distribution", unknown, V{1.5f}},
  };
  for (const Case& c : cases) EXPECT_EQ(parameterValues(c.p, 4, 1), c.values) << c.name;

  // No step is one run of the lower bound, not a thousand of nearly it.
  EXPECT_EQ(parameterValues(range(1, 0.5f, 0), 1, 1), V{0.5f});
  // A step this small would give about 100000 values, so the cap decides the size.
  EXPECT_EQ(parameterValues(range(0, 1, 0.00001f), 1, 1).size(), size_t(kMaxRangeValues));
  const std::vector<float> big = parameterValues(range(0, 1e6f, 1), 1, 1);
  EXPECT_EQ(big.size(), size_t(kMaxRangeValues));
}

TEST(Variants, UniformSamplesFollowTheSeed) {
  // The bounds are reversed on purpose: the expected values start at 2 and span 8.
  const std::vector<float> v = parameterValues(uniform(10, 2), 3, 42);
  ASSERT_EQ(v.size(), 3u);
  std::mt19937 rng(42);
  for (float x : v) {
    // The shift keeps 24 of the 32 random bits, which a float holds exactly. Scaling by 1/2^24
    // gives a factor from 0 to just below 1.
    const float expected = 2.0f + 8.0f * (float(rng() >> 8) * (1.0f / 16777216.0f));
    EXPECT_EQ(x, expected);
    EXPECT_GE(x, 2.0f);
    EXPECT_LT(x, 10.0f);
  }
  EXPECT_EQ(parameterValues(uniform(0, 1), 0, 1).size(), 1u);  // at least one sample
}

TEST(Variants, CombinationsRunTheFirstParameterFastest) {
  Scenario s;
  // Without parameters there is still one run, with an empty combination.
  EXPECT_EQ(sampleVariants(s, 4, 1, 500), (std::vector<std::vector<float>>{{}}));
  s.params = {range(1, 3, 1), list({10, 20})};
  const std::vector<std::vector<float>> six = sampleVariants(s, 4, 1, 500);
  EXPECT_EQ(
      six, (std::vector<std::vector<float>>{{1, 10}, {2, 10}, {3, 10}, {1, 20}, {2, 20}, {3, 20}}));
  // The cap cuts the six combinations to four, and a cap of 0 leaves none.
  EXPECT_EQ(sampleVariants(s, 4, 1, 4).size(), 4u);
  EXPECT_TRUE(sampleVariants(s, 4, 1, 0).empty());

  s.params.push_back(uniform(0, 1));
  const std::vector<std::vector<float>> all = sampleVariants(s, 4, 9, 500);
  // 3 range values * 2 list values * 4 samples = 24.
  ASSERT_EQ(all.size(), 24u);
  // The random parameter's stream is seeded with seed + 7919 per index.
  const std::vector<float> samples = parameterValues(s.params[2], 4, 9 + 2 * 7919);
  // The first two parameters repeat every 6 runs while the third moves on once per 6. For k = 13,
  // 13 % 6 = 1 gives {2, 10} and 13 / 6 = 2 gives the third sample.
  for (size_t k = 0; k < all.size(); ++k) {
    EXPECT_EQ(all[k][0], six[k % 6][0]) << k;
    EXPECT_EQ(all[k][1], six[k % 6][1]) << k;
    EXPECT_EQ(all[k][2], samples[k / 6]) << k;
  }
}

TEST(Variants, ApplyVariantWritesACopy) {
  Scenario s;
  s.actors.resize(2);
  s.addParameter("Speed", 1, 10.0f, 0, 0, 0, 1, {}, "actor.1.speed");
  s.addParameter("Lateral", 2, 0.5f, 0, 0, 0, 1, {}, "actor.0.lateral");
  // One value for two parameters: the combination may be shorter than the list.
  const Scenario v = applyVariant(s, {25.0f});
  EXPECT_EQ(v.params[0].value, 25.0f);
  EXPECT_EQ(v.actors[1].speed, 25.0f);
  EXPECT_EQ(v.actors[0].lateral, 0.5f);  // past the combination: its own value
  EXPECT_EQ(s.actors[1].speed, 13.9f);
}

TEST(Variants, HugeSampleCountsDrawOnlyWhatTheCapReads) {
  Scenario s;
  s.params = {uniform(0, 1)};
  // Two billion samples would need 8 GB if all were drawn before the cap.
  const std::vector<std::vector<float>> capped = sampleVariants(s, 2000000000, 3, 500);
  ASSERT_EQ(capped.size(), 500u);
  // Drawing 500 directly must give the same prefix, so stopping early does not change the values.
  const std::vector<float> first = parameterValues(s.params[0], 500, 3);
  for (size_t k = 0; k < capped.size(); ++k) EXPECT_EQ(capped[k][0], first[k]) << k;
  EXPECT_EQ(sampleVariants(s, 7, 3, 500).size(), 7u);
}
