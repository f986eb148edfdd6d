#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/scenario.h"

namespace tarvane {

class Network;
struct RenderSettings;

// ---- The Background traffic and Weather sections, without the interface ----

// "none" at 0, else "%d vehicles".
std::string vehicleCountText(int32_t vehicles);
// The placement seed a typed number gives: below 1 is 0.
uint32_t trafficSeedFromInput(int32_t typed);
// "HH:MM" of an hour of the day, to the nearest minute.
std::string clockText(float hour);
// Year 1900..2200, month 1..12, day 1..31.
std::array<int32_t, 3> clampScenarioDate(const std::array<int32_t, 3>& date);
std::string cloudText(int32_t cloud);
std::string fogText(float fog);
// A precipitation picked: the grip and surface that go with it, and a rate
// for rain or snow when it had none.
void setPrecipitation(ScenarioEnvironment& environment, int32_t precip);

// Where the map is on Earth for the sun: its georeference, else a default
// place in central Europe.
void scenarioLatLon(const Network& network, double& latitude, double& longitude);

// The sun compass of the weather section: the sun's azimuth and elevation
// there, its offset from the compass centre in pixels (radius 16), how it is
// drawn (2 above the horizon, 1 in twilight, 0 below) and its caption.
struct SunCompass {
  double azimuth = 0.0;
  double elevation = 0.0;
  float x = 0.0f;
  float y = 0.0f;
  int32_t look = 0;
  std::string caption;
};
SunCompass sunCompass(const Network& network, const ScenarioEnvironment& environment);

// The frame's light from a scenario's environment: the sun, daylight,
// overcast and fog. north: bearing of true north at the view, degrees.
void applyScenarioLight(const ScenarioEnvironment& environment, double latitude, double longitude,
                        double north, RenderSettings& frame);

}  // namespace tarvane
