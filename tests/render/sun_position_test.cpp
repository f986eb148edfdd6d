#include "render/sun_position.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvane;

namespace {

struct Sun {
  double azimuth = 0.0, elevation = 0.0;
};

Sun sunAt(double lat, double lon, int32_t y, int32_t m, int32_t d, double hour) {
  Sun s;
  sunPosition(lat, lon, y, m, d, hour, s.azimuth, s.elevation);
  return s;
}

}  // namespace

TEST(SunPosition, KnownPlacesAndTimes) {
  struct Case {
    double lat, lon;
    int32_t y, m, d;
    double hour, azimuth, elevation;
  };
  const Case cases[] = {
      {45.0, 0.0, 2024, 6, 21, 12.0, 179.10, 68.45},
      {-33.9, 151.2, 2024, 1, 15, 13.0, 311.93, 72.31},  // time zone 10
  };
  for (const Case& c : cases) {
    const Sun s = sunAt(c.lat, c.lon, c.y, c.m, c.d, c.hour);
    EXPECT_NEAR(s.azimuth, c.azimuth, 0.005) << c.lat;
    EXPECT_NEAR(s.elevation, c.elevation, 0.005) << c.lat;
  }
}

TEST(SunPosition, CalendarAndTimeZoneRules) {
  // The leap day counts from March on: 1 March 2024 is day 60 (0-based),
  // the same as 29 February, which in 2023 or 1900 would be 1 March.
  auto same = [](Sun a, Sun b) {
    EXPECT_DOUBLE_EQ(a.azimuth, b.azimuth);
    EXPECT_DOUBLE_EQ(a.elevation, b.elevation);
  };
  same(sunAt(48, 16, 2024, 3, 1, 10), sunAt(48, 16, 2024, 2, 30, 10));
  same(sunAt(48, 16, 1900, 3, 1, 10), sunAt(48, 16, 1900, 2, 29, 10));
  same(sunAt(48, 16, 2000, 3, 1, 10), sunAt(48, 16, 2000, 2, 30, 10));
  // Months outside 1..12 are held to January and December.
  same(sunAt(48, 16, 2024, 0, 5, 10), sunAt(48, 16, 2024, 1, 5, 10));
  same(sunAt(48, 16, 2024, 13, 5, 10), sunAt(48, 16, 2024, 12, 5, 10));
  // Longitude 7.5 lies in zone 1 (halves away from zero), 7.4999 in zone
  // 0: the same sun one local hour apart; likewise -7.5 in zone -1.
  auto near = [](Sun a, Sun b) {
    EXPECT_NEAR(a.azimuth, b.azimuth, 0.02);
    EXPECT_NEAR(a.elevation, b.elevation, 0.02);
  };
  near(sunAt(48, 7.5, 2024, 5, 5, 10), sunAt(48, 7.4999, 2024, 5, 5, 9));
  near(sunAt(48, -7.5, 2024, 5, 5, 10), sunAt(48, -7.4999, 2024, 5, 5, 11));
  for (double hour = 0.0; hour < 24.0; hour += 0.5) {
    const Sun s = sunAt(-70, -170, 2025, 12, 31, hour);
    EXPECT_GE(s.azimuth, 0.0);
    EXPECT_LT(s.azimuth, 360.0);
  }
}

TEST(SunIlluminance, TwilightHorizonAndCloud) {
  struct Case {
    double elevation;
    int32_t cloud;
    double lux;
  };
  const Case cases[] = {
      {-90.0, 0, 0.0},  {-6.0, 0, 0.0},  {-6.0, 8, 0.0},  {-3.0, 0, 200.0},
      {-3.0, 8, 200.0}, {0.0, 0, 400.0}, {0.0, 8, 400.0}, {3.0, 0, 400.0},  // the floor holds
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(sunIlluminance(c.elevation, c.cloud), c.lux)
        << c.elevation << " deg, cloud " << c.cloud;

  const double clear = sunIlluminance(90.0, 0);
  EXPECT_NEAR(clear, 128000.0 * std::exp(-0.2), 1e-6);
  EXPECT_NEAR(sunIlluminance(90.0, 8), clear / 4.0, 1e-6);
  // The cover is held to 0..8 in eighths.
  EXPECT_DOUBLE_EQ(sunIlluminance(40.0, 12), sunIlluminance(40.0, 8));
  EXPECT_DOUBLE_EQ(sunIlluminance(40.0, -2), sunIlluminance(40.0, 0));
  // More cloud never brightens, and the day branch rises with the sun.
  for (int32_t c = 0; c < 8; ++c)
    EXPECT_GE(sunIlluminance(30.0, c), sunIlluminance(30.0, c + 1)) << c;
  EXPECT_LT(sunIlluminance(20.0, 0), sunIlluminance(50.0, 0));
}
