/*
 * Turns a scenario's weather, date and hour into panel texts, a small sun compass and the light of
 * the rendered frame. sunCompass and applyScenarioLight both get the sun from sunPosition, the
 * first for drawing and the second for RenderSettings. The place comes from scenarioLatLon, which
 * sunCompass calls itself, while applyScenarioLight takes it from its caller.
 */
#include "editor/scenario_weather.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "drive/drive_judge.h"
#include "model/network.h"
#include "render/camera.h"
#include "render/sun_position.h"

namespace tarvane {

namespace {

// The sun's place when the map has no georeference.
constexpr double kDefaultLatitude = 48.2;
constexpr double kDefaultLongitude = 16.37;
constexpr float kCompassRadius = 16.0f;

}  // namespace

std::string vehicleCountText(int32_t vehicles) {
  if (vehicles <= 0) return "none";
  return std::to_string(vehicles) + " vehicles";
}

uint32_t trafficSeedFromInput(int32_t typed) { return typed < 1 ? 0u : uint32_t(typed); }

std::string clockText(float hour) {
  // Rounding whole minutes of the day keeps 7:59.7 from reading 07:00.
  const int32_t minutes = int32_t(std::lround(double(hour) * 60.0)) % (24 * 60);
  // The remainder keeps the sign, so an hour of -0.5 gives -30 and becomes 1410, or 23:30. At the
  // other end 23.995 rounds to 1440 and wraps to 00:00.
  const int32_t m = minutes < 0 ? minutes + 24 * 60 : minutes;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", m / 60, m % 60);
  return text;
}

std::array<int32_t, 3> clampScenarioDate(const std::array<int32_t, 3>& date) {
  return {std::clamp(date[0], 1900, 2200), std::clamp(date[1], 1, 12), std::clamp(date[2], 1, 31)};
}

std::string cloudText(int32_t cloud) {
  if (cloud <= 0) return "clear";
  if (cloud >= 8) return "overcast";
  return std::to_string(cloud) + " / 8";
}

std::string fogText(float fog) {
  return fog > 0.0f ? formatText("seen to %.0f m", double(fog)) : "none";
}

void setPrecipitation(ScenarioEnvironment& environment, int32_t precip) {
  environment.precip = std::clamp(precip, 0, 2);
  switch (environment.precip) {
    case 1:
      environment.friction = 0.7f;
      environment.wetness = 2;
      // A rate already set is kept, so changing from rain at 4 to snow leaves 4, not 1.
      if (environment.precipRate <= 0.0f) environment.precipRate = 4.0f;
      break;
    case 2:
      environment.friction = 0.3f;
      environment.wetness = 0;
      if (environment.precipRate <= 0.0f) environment.precipRate = 1.0f;
      break;
    // The rate is not cleared, so picking rain or snow again finds the earlier one.
    default:
      environment.friction = 1.0f;
      environment.wetness = 0;
      break;
  }
}

void scenarioLatLon(const Network& network, double& latitude, double& longitude) {
  latitude = network.geoOrigin.valid ? network.geoOrigin.lat : kDefaultLatitude;
  longitude = network.geoOrigin.valid ? network.geoOrigin.lon : kDefaultLongitude;
}

SunCompass sunCompass(const Network& network, const ScenarioEnvironment& environment) {
  SunCompass c;
  double latitude = 0.0, longitude = 0.0;
  scenarioLatLon(network, latitude, longitude);
  sunPosition(latitude, longitude, environment.date[0], environment.date[1], environment.date[2],
              environment.hour, c.azimuth, c.elevation);
  // The centre is straight up and the rim is the horizon: 90 degrees gives 0, 45 gives 8 and 0
  // gives 16. A sun below the horizon stays on the rim.
  const float r = kCompassRadius * std::clamp(1.0f - float(c.elevation) / 90.0f, 0.0f, 1.0f);
  const float a = float(c.azimuth * 3.14159265358979 / 180.0);
  c.x = r * std::sin(a);
  // Negated because y grows downwards on the screen: azimuth 0 is at the top and 90 at the right.
  c.y = -r * std::cos(a);
  c.look = c.elevation > 0.0 ? 2 : (c.elevation > -6.0 ? 1 : 0);
  char text[128];
  std::snprintf(text, sizeof text, "sun %.0f deg above the horizon,\nbearing %.0f deg; %.0f lux",
                c.elevation, c.azimuth, sunIlluminance(c.elevation, environment.cloud));
  c.caption = text;
  return c;
}

void applyScenarioLight(const ScenarioEnvironment& environment, double latitude, double longitude,
                        double north, RenderSettings& frame) {
  double azimuth = 0.0, elevation = 0.0;
  sunPosition(latitude, longitude, environment.date[0], environment.date[1], environment.date[2],
              environment.hour, azimuth, elevation);
  // With north at 0, a sun at bearing 180 gives 0 and one at 90 gives 90.
  frame.sunAzimuth = float(180.0 - (azimuth + north));
  // The light's direction is held at 2 degrees or higher, while daylight below uses the real
  // elevation and can still fall to 0.
  frame.sunElevation = float(std::max(elevation, 2.0));
  // The factor is 1/16, so daylight rises from 0 at -6 degrees through 0.5 at 2 to 1 at 10.
  frame.daylight = std::clamp(float(elevation + 6.0) * 0.0625f, 0.0f, 1.0f);
  // Eighths of cloud become a fraction: 8 gives 1.
  frame.overcast = float(environment.cloud) * 0.125f;
  frame.scenarioFog = environment.fog;
}

}  // namespace tarvane
