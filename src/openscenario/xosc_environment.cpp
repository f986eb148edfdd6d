/*
 * Turns a scenario's environment settings into one GlobalAction element, appended to a string from
 * top to bottom. The sun's angles and light are worked out first from place, date and hour, and
 * angles and temperature are converted to radians and kelvin as they are written. Integer settings
 * pick words from tables after a clamp, so one out of range takes the nearest entry.
 */
#include "openscenario/xosc_environment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "export/xml_text.h"
#include "model/types.h"
#include "openscenario/osc_options.h"
#include "openscenario/xosc_writer.h"
#include "render/sun_position.h"

namespace tarvane {

namespace {

constexpr double kDefaultLatitude = 48.2;  // where the sun stands on a map without a georeference
constexpr double kDefaultLongitude = 16.37;
constexpr double kNoFog = 100000.0;  // metres of visual range
constexpr double kRadiansPerDegreeD = kPiD / 180.0;

// The scenario's integer is the index into each table. environmentAction clamps it with literal
// limits (8, 2 and 4), so a table that changes its length needs its clamp changed too.
const char* const kCloudNames[] = {"zeroOktas", "oneOktas", "twoOktas",   "threeOktas", "fourOktas",
                                   "fiveOktas", "sixOktas", "sevenOktas", "eightOktas"};
const char* const kPrecipitationNames[] = {"dry", "rain", "snow"};
const char* const kWetnessNames[] = {"dry", "moist", "wetWithPuddles", "lowFlooded", "highFlooded"};

}  // namespace

std::string environmentDateTime(const ScenarioEnvironment& e) {
  // Rounded to the second first, so that 7.2 h (7.19999981 as a float) is
  // 07:12:00 rather than 07:11:00 with its 60 seconds dropped.
  const double hour = double(e.hour);
  double total = std::round(hour * 3600.0);
  // 23.9999 h is 86399.64 s and rounds to 86400, which would split into hour 24, minute 0; the cap
  // makes it 23:59:59.
  if (hour < 24.0) total = std::min(total, 86399.0);
  // 25920 s splits into 7 h with 720 s left, then 12 min with 0 s left.
  const double h = std::floor(total / 3600.0);
  const double rest = total - h * 3600.0;
  const double m = std::floor(rest / 60.0);
  const int32_t s = int32_t(rest - m * 60.0);
  const int32_t hh = int32_t(std::clamp(h, 0.0, 23.0));
  const int32_t mm = int32_t(std::clamp(m, 0.0, 59.0));
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", e.date[0], e.date[1], e.date[2],
                hh, mm, s);
  return text;
}

std::string environmentAction(const Network& network, const ScenarioEnvironment& e, int depth) {
  const GeoOrigin& geo = network.geoOrigin;
  const double latitude = geo.valid ? geo.lat : kDefaultLatitude;
  const double longitude = geo.valid ? geo.lon : kDefaultLongitude;
  double azimuth = 0.0, elevation = 0.0;
  sunPosition(latitude, longitude, e.date[0], e.date[1], e.date[2], double(e.hour), azimuth,
              elevation);
  const double lux = sunIlluminance(elevation, e.cloud);
  const int32_t precipitation = std::clamp(e.precip, 0, 2);

  std::string out;
  XmlOut xml(out, &appendNumberText, depth);
  xml.open("GlobalAction").open("EnvironmentAction");
  xml.open("Environment").attr("name", "environment");
  xml.open("TimeOfDay")
      .attr("animation", e.animate)
      .attr("dateTime", environmentDateTime(e))
      .close();
  // Weather stays open here so that Sun, Fog, Precipitation and Wind nest inside it. The
  // temperature goes from Celsius to kelvin: 20 becomes 293.15.
  xml.open("Weather")
      .attr("atmosphericPressure", "101325")
      .attr("temperature", double(e.temperature) + 273.15)
      .attr("fractionalCloudCover", kCloudNames[std::clamp(e.cloud, 0, 8)]);
  xml.open("Sun")
      .attr("azimuth", azimuth * kRadiansPerDegreeD)
      .attr("elevation", elevation * kRadiansPerDegreeD)
      .attr(currentOscOptions().oscMinor >= 3 ? "illuminance" : "intensity", lux)
      .close();
  // A fog distance of zero or less means no fog, not zero sight.
  xml.open("Fog").attr("visualRange", e.fog > 0.0f ? double(e.fog) : kNoFog).close();
  // A rate still set while the type is dry is written as 0.
  xml.open("Precipitation")
      .attr("precipitationType", kPrecipitationNames[precipitation])
      .attr("precipitationIntensity", precipitation != 0 ? double(e.precipRate) : 0.0)
      .close();
  xml.open("Wind")
      .attr("direction", double(e.wind[1]) * kRadiansPerDegreeD)
      .attr("speed", double(e.wind[0]))
      .close();
  // Ends Weather, so that RoadCondition is its sibling within Environment.
  xml.close();
  xml.open("RoadCondition")
      .attr("frictionScaleFactor", double(e.friction))
      .attr("wetness", kWetnessNames[std::clamp(e.wetness, 0, 4)])
      .close();
  xml.close().close().close();
  return out;
}

}  // namespace tarvane
