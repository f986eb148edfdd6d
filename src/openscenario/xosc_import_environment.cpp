/*
 * Copies an OpenSCENARIO environment element into the program's weather and time settings,
 * converting units on the way. Each part, from time of day to road surface, is read only if its
 * element is present, so the caller's values for absent parts survive. Numbers pass through
 * plainNumber, which keeps infinities and NaN out of the settings, and words are looked up in
 * fixed lists whose order gives the stored index.
 */
#include <cmath>
#include <cstdio>
#include <numbers>

#include "openscenario/xosc_import.h"

namespace tarvane {

namespace {

constexpr double kKelvinAtZeroCelsius = 273.15;
constexpr double kClearSight = 50000.0;  // metres of visual range that is no fog at all
// Applied only to the "intensity" attribute: 0.5 becomes a rate of 5.
constexpr double kIntensityToRate = 10.0;

// Index of text among names; -1 when absent.
template <size_t N>
int32_t indexAmong(const std::string& text, const char* const (&names)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (text == names[i]) return int32_t(i);
  return -1;
}

// A numeric attribute; the default when absent or not finite.
double plainNumber(const pugi::xml_attribute& attr, double fallback) {
  // as_double uses the fallback only for an absent attribute, so a written "inf" or "nan" needs
  // the check below.
  const double v = attr.as_double(fallback);
  return std::isfinite(v) ? v : fallback;
}

}  // namespace

void readOscEnvironment(const pugi::xml_node& environment, ScenarioEnvironment& env) {
  env.enabled = true;

  if (const pugi::xml_node time = environment.child("TimeOfDay")) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0.0;
    const int read = std::sscanf(time.attribute("dateTime").value(), "%d-%d-%dT%d:%d:%lf", &year,
                                 &month, &day, &hour, &minute, &seconds);
    // Five fields reach the minutes, which is enough; with fewer, the date and hour are left
    // alone. "2026-03-01T14:30:00" reads six and gives hour 14.5.
    if (read >= 5) {
      // Seconds are optional, and an unusable number here would spoil the hour.
      if (read < 6 || !std::isfinite(seconds)) seconds = 0.0;
      env.date = {year, month, day};
      env.hour = float(hour + minute / 60.0 + seconds / 3600.0);
    }
    env.animate = std::string(time.attribute("animation").value()) == "true";
  }

  if (const pugi::xml_node weather = environment.child("Weather")) {
    static const char* const kOktas[] = {"zeroOktas",  "oneOktas",   "twoOktas",
                                         "threeOktas", "fourOktas",  "fiveOktas",
                                         "sixOktas",   "sevenOktas", "eightOktas"};
    const std::string cover = weather.attribute("fractionalCloudCover").value();
    if (!cover.empty()) {
      // The list runs from zero to eight, so the index is the okta count itself. An unknown word
      // leaves the cloud as it was.
      const int32_t oktas = indexAmong(cover, kOktas);
      if (oktas >= 0) env.cloud = oktas;
    } else {
      const std::string state = weather.attribute("cloudState").value();
      // Used only without a fractional cover; an absent or unknown state gives 2 oktas.
      env.cloud = state == "free"                           ? 0
                  : state == "cloudy"                       ? 5
                  : state == "overcast" || state == "rainy" ? 8
                                                            : 2;
    }
    // The file holds kelvin. The fallback is raised by the same offset that is then taken off, so
    // an unusable number leaves the old temperature: 15 becomes 288.15 and then 15 again.
    if (const pugi::xml_attribute t = weather.attribute("temperature"))
      env.temperature = float(plainNumber(t, double(env.temperature) + kKelvinAtZeroCelsius) -
                              kKelvinAtZeroCelsius);
    if (const pugi::xml_node fog = weather.child("Fog")) {
      const double range = plainNumber(fog.attribute("visualRange"), 0.0);
      // Here 0 stands for no fog, so very long sight has to map to it: 300 stays 300, while 50000
      // and above become 0.
      env.fog = range >= kClearSight ? 0.0f : float(range);
    }
    if (const pugi::xml_node p = weather.child("Precipitation")) {
      const std::string type = p.attribute("precipitationType").value();
      env.precip = type == "rain" ? 1 : type == "snow" ? 2 : 0;
      // "precipitationIntensity" is taken as it stands and wins when both attributes are present.
      env.precipRate = p.attribute("precipitationIntensity")
                           ? float(plainNumber(p.attribute("precipitationIntensity"), 0.0))
                           : float(plainNumber(p.attribute("intensity"), 0.0) * kIntensityToRate);
    }
    if (const pugi::xml_node wind = weather.child("Wind")) {
      env.wind[0] = float(plainNumber(wind.attribute("speed"), 0.0));
      // Radians in the file, degrees in the settings: 1.5708 becomes about 90.
      env.wind[1] = float(plainNumber(wind.attribute("direction"), 0.0) * 180.0 / std::numbers::pi);
    }
  }

  if (const pugi::xml_node road = environment.child("RoadCondition")) {
    env.friction = float(plainNumber(road.attribute("frictionScaleFactor"), 1.0));
    static const char* const kWetness[] = {"dry", "moist", "wetWithPuddles", "lowFlooded",
                                           "highFlooded"};
    const int32_t wet = indexAmong(road.attribute("wetness").value(), kWetness);
    if (wet >= 0) env.wetness = wet;
  }
}

}  // namespace tarvane
