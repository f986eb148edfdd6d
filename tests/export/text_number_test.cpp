#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "export/fixed_text.h"

using namespace tarvane;

namespace {

std::string printfFixed(double value, int decimals) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

}  // namespace

TEST(LaneletModelText, FixedMatchesPrintf) {
  const double cases[] = {0.0,
                          -0.0,
                          0.5,
                          1.5,
                          2.5,
                          -0.0004,
                          0.0005,
                          0.00049,
                          13.8889,
                          -3.14159,
                          49.0,
                          8.4,
                          1e14,
                          1e15,
                          1e20,
                          -1e300,
                          123.4565,
                          0.125,
                          0.0625,
                          99.9995,
                          1.0 / 3.0,
                          2.0 / 3.0,
                          1e-300,
                          5e-10,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  for (const double v : cases)
    for (const int d : {0, 1, 2, 3, 4, 7, 9, 12})
      EXPECT_EQ(fixedText(v, d), printfFixed(v, d)) << v << " " << d;
}

TEST(LaneletModelText, FixedMatchesPrintfOnRandomCoordinates) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> degrees(-180.0, 180.0);
  std::uniform_real_distribution<double> metres(-5000.0, 5000.0);
  for (int i = 0; i < 200000; ++i) {
    const double a = degrees(rng);
    const double b = metres(rng);
    ASSERT_EQ(fixedText(a, 9), printfFixed(a, 9)) << a;
    ASSERT_EQ(fixedText(b, 3), printfFixed(b, 3)) << b;
    ASSERT_EQ(fixedText(b, 4), printfFixed(b, 4)) << b;
    // Exact halves at the last place keep printf's rounding of the binary value.
    const double half = std::round(b * 1000.0) / 1000.0 + 0.0005;
    ASSERT_EQ(fixedText(half, 3), printfFixed(half, 3)) << half;
  }
}
