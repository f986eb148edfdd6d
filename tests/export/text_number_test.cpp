/*
 * Checks the number-to-text functions against the C library. Fixed and general output must equal
 * what snprintf writes for the same value and digit count, over hand-picked edge values and seeded
 * random ones. Shortest output has no printf counterpart, so it is read back with strtod and
 * compared with a version one digit shorter. The locale test runs last and compares with literals,
 * because snprintf itself would follow the changed locale.
 */
#include "export/text_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

using namespace tarvane;

namespace {

// The buffer must hold the longest case: -1e300 with 12 decimals takes 1 + 301 + 1 + 12 = 315
// characters.
std::string printfFixed(double value, int decimals) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

std::string printfGeneral(double value, int precision) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*g", precision, value);
  return buf;
}

// Doubles over the whole range, both signs, and floats widened to double
// (the meshes' common case).
std::vector<double> spreadValues(uint64_t seed, int count) {
  // A fixed seed gives the same sequence on each run, so a failing value can be reproduced.
  std::mt19937_64 rng(seed);
  std::vector<double> values;
  for (int i = 0; i < count; ++i) {
    const uint64_t bits = rng();
    double v = 0.0;
    if (i % 2 == 0) {
      // The top 53 bits over 2^53 give an exact fraction in [0, 1), which is then scaled by 2^-60
      // to 2^59.
      v = std::ldexp(double(bits >> 11) / double(uint64_t(1) << 53), int(bits % 120) - 60);
    } else {
      // 24 bits fit a float's significand, so the cast to float loses nothing.
      v = double(float(std::ldexp(double(bits >> 40) / double(1 << 24), int(bits % 40) - 20)));
    }
    values.push_back((bits & 2u) ? -v : v);
  }
  return values;
}

}  // namespace

TEST(TextNumber, FixedMatchesPrintf) {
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
  // Ties follow printf: 2.5 with no decimals gives "2", and 0.125 with two gives "0.12". A
  // negative value that rounds to zero keeps its sign, so -0.0004 with three decimals is "-0.000".
  for (const double v : cases)
    for (const int d : {0, 1, 2, 3, 4, 7, 9, 12})
      EXPECT_EQ(fixedText(v, d), printfFixed(v, d)) << v << " " << d;
}

TEST(TextNumber, FixedMatchesPrintfOnRandomCoordinates) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> degrees(-180.0, 180.0);
  std::uniform_real_distribution<double> metres(-5000.0, 5000.0);
  for (int i = 0; i < 200000; ++i) {
    const double a = degrees(rng);
    const double b = metres(rng);
    // ASSERT stops at the first mismatch; EXPECT could print up to 800000 failures here.
    ASSERT_EQ(fixedText(a, 9), printfFixed(a, 9)) << a;
    ASSERT_EQ(fixedText(b, 3), printfFixed(b, 3)) << b;
    ASSERT_EQ(fixedText(b, 4), printfFixed(b, 4)) << b;
    // Exact halves at the last place keep printf's rounding of the binary value.
    const double half = std::round(b * 1000.0) / 1000.0 + 0.0005;
    ASSERT_EQ(fixedText(half, 3), printfFixed(half, 3)) << half;
  }
}

TEST(TextNumber, GeneralMatchesPrintf) {
  std::vector<double> values = spreadValues(5, 40000);
  for (const double v :
       {0.0, -0.0, 1e-4, 9.99995e-5, 99999.5, 1e5, 1e15, 1e-300, 0.5, 2.5,
        std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    values.push_back(v);
  // The choice between plain and exponent form depends on the value after rounding: 99999.5 with
  // five digits rounds up to 100000 and becomes "1e+05", while six digits keep "99999.5".
  for (const double v : values)
    for (const int precision : {1, 3, 5, 6, 9, 12, 17})
      ASSERT_EQ(generalText(v, precision), printfGeneral(v, precision)) << v << " " << precision;
}

// The road writers' nine digits of plain doubles: coordinates, headings and
// polynomial factors, and values whose ninth digit sits on or beside a half.
TEST(TextNumber, GeneralMatchesPrintfOnRoadNumbers) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> metres(-20000.0, 20000.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> power(-5, 9);
  std::vector<double> values;
  for (int i = 0; i < 100000; ++i) {
    values.push_back(metres(rng));
    values.push_back(unit(rng) * std::pow(10.0, power(rng)));
    // Nine digits and a half, and the doubles on either side of it.
    const double digits = std::round(std::fabs(unit(rng)) * 9e8 + 1e8) + 0.5;
    // The power is the decimal exponent of the result: 123456789.5 with power 2 becomes about
    // 123.4567895.
    const double half = digits * std::pow(10.0, power(rng) - 8);
    values.push_back(half);
    values.push_back(std::nextafter(half, 0.0));
    values.push_back(std::nextafter(half, 1e300));
  }
  for (const double v : {1e-4, 9.99999999e-5, 999999999.4, 999999999.5, 99999999.95,
                         0.00099999999995, 1.0, 0.1, 0.001, 1e8, 1e9, 123456789.0, -0.000123456789})
    values.push_back(v);
  for (const double v : values)
    for (const int precision : {6, 9})
      ASSERT_EQ(generalText(v, precision), printfGeneral(v, precision)) << v << " " << precision;
}

TEST(TextNumber, ShortestReadsBackAndIsNoLongerThanNeeded) {
  for (const double v : spreadValues(9, 40000)) {
    const std::string text = shortestText(v);
    // This comparison cannot see a lost minus on zero, since -0.0 == 0.0; the literal check for
    // "-0" below does.
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    // One significant digit fewer never reads back the same (or is as long).
    int digits = 0;
    // Cutting at 'e' leaves out exponent digits; without an 'e', find gives npos and the whole
    // text is counted. Leading zeros count too, so 0.001 has four digits and "%.3g" writes the
    // same text again. The length test below accepts that.
    for (const char c : text.substr(0, text.find('e')))
      if (c >= '0' && c <= '9') ++digits;
    if (digits > 1) {
      const std::string shorter = printfGeneral(v, digits - 1);
      EXPECT_TRUE(std::strtod(shorter.c_str(), nullptr) != v || shorter.size() >= text.size())
          << text << " " << shorter;
    }
  }
  EXPECT_EQ(shortestText(0.1), "0.1");
  EXPECT_EQ(shortestText(-0.0), "-0");
  EXPECT_EQ(shortestText(1e22), "1e+22");
}

TEST(TextNumber, Integers) {
  std::string out;
  appendInteger(out, 0);
  out += ' ';
  // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal.
  appendInteger(out, -9223372036854775807 - 1);
  out += ' ';
  appendInteger(out, 42);
  EXPECT_EQ(out, "0 -9223372036854775808 42");
}

TEST(TextNumber, ACommaDecimalLocaleChangesNothing) {
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
    GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  // EXPECT rather than ASSERT, so a failure still reaches the call that restores the locale.
  EXPECT_EQ(fixedText(1.5, 2), "1.50");
  EXPECT_EQ(generalText(0.25, 6), "0.25");
  EXPECT_EQ(shortestText(2.5), "2.5");
  // The locale belongs to the whole process; left as it is, later snprintf and strtod calls would
  // use a comma.
  std::setlocale(LC_NUMERIC, "C");
}
