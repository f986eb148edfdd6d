/*
 * Computes where the sun stands and how much light it gives, from plain numbers and without shared
 * state. sunPosition turns the date into an angle of the year, derives declination and clock
 * correction from it, and converts the hour angle to azimuth and elevation. sunIlluminance accepts
 * that elevation.
 */
#include "render/sun_position.h"

#include <algorithm>
#include <cmath>

#include "model/types.h"

namespace tarvane {

namespace {

constexpr double kDegreesPerRadian = 180.0 / kPiD;
constexpr int32_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool leapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

// The general solar position formulas: fractional year, equation of time,
// declination and hour angle.
void sunPosition(double latitude, double longitude, int32_t year, int32_t month, int32_t day,
                 double hour, double& azimuth, double& elevation) {
  const bool leap = leapYear(year);
  const double daysInYear = leap ? 366.0 : 365.0;
  const int32_t m = std::clamp(month, 1, 12);
  // Day of the year minus one; from March on a leap year counts its leap day.
  const int32_t k = day + kDaysBefore[m - 1] - ((leap && m >= 3) ? 0 : 1);
  const double g = 2.0 * kPiD / daysInYear * (double(k) + (hour - 12.0) / 24.0);

  const double eqtime = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                  0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
  const double decl = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) -
                      0.006758 * std::cos(2 * g) + 0.000907 * std::sin(2 * g) -
                      0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);

  const double zone = std::round(longitude / 15.0);  // halves away from zero
  // Minutes of solar time: at longitude 10 the zone is 1, so the sun runs 40 - 60 = -20 minutes
  // against the clock, before eqtime.
  const double trueSolar = hour * 60.0 + eqtime + 4.0 * longitude - 60.0 * zone;
  // Four minutes are one degree, and solar noon (720) gives 0.
  const double hourAngle = (trueSolar / 4.0 - 180.0) / kDegreesPerRadian;

  const double phi = latitude / kDegreesPerRadian;
  // Rounding can push the sum just past 1, where acos would return NaN.
  const double cosZenith = std::clamp(
      std::sin(phi) * std::sin(decl) + std::cos(phi) * std::cos(decl) * std::cos(hourAngle), -1.0,
      1.0);
  elevation = 90.0 - std::acos(cosZenith) * kDegreesPerRadian;
  const double a = std::atan2(std::sin(hourAngle),
                              std::cos(hourAngle) * std::sin(phi) - std::tan(decl) * std::cos(phi));
  // atan2 measures from south here; the half turn makes it north, and fmod turns 360 into 0.
  azimuth = std::fmod(a * kDegreesPerRadian + 180.0 + 360.0, 360.0);
}

double sunIlluminance(double elevation, int32_t cloud) {
  constexpr double kTwilight = -6.0;  // degrees: civil twilight ends
  constexpr double kHorizonLux = 400.0;
  if (elevation <= kTwilight) return 0.0;
  // At -3 degrees this gives 3 * 400 / 6 = 200.
  if (elevation <= 0.0) return (elevation - kTwilight) * kHorizonLux / -kTwilight;
  const double s = std::sin(elevation / kDegreesPerRadian);
  const double cover = double(std::clamp(cloud, 0, 8)) / 8.0;
  const double lux =
      128000.0 * s * std::exp(-0.2 / std::max(0.03, s)) * (1.0 - 0.75 * std::pow(cover, 3.4));
  // The curve starts near zero, so this floor prevents a drop just above the horizon.
  return std::max(lux, kHorizonLux);
}

}  // namespace tarvane
