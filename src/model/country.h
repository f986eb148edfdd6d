#pragma once

#include <string>
#include <vector>

#include "model/profile.h"

namespace tarvane {

// Road conventions of the countries a map can follow, and the speed unit
// every speed shown to the user passes through.

struct Country {
  std::string code;  // as stored in a map's `country`; empty for the default row
  std::string name;  // label of the country menu
  bool drivesLeft = false;
  bool usesMph = false;
  float laneWidth = 3.25f;    // standard driving lane, metres
  bool yellowCentre = false;  // lines between opposite traffic are yellow
};

// The constant table, default row first; built once, safe from any thread.
const std::vector<Country>& countryTable();
// The row whose code equals the text byte for byte; the first row otherwise.
const Country& findCountry(const std::string& code);

// The process-wide current country (the open map's). Any thread may read it;
// windowless runs and tasks that never set it get the first row.
void setCurrentCountry(const std::string& code);
const Country& currentCountry();

// Speeds in the current country's unit (km/h or mph).
float kmhToDisplay(float kmh);
float displayToKmh(float value);
float msToDisplay(float ms);
float msToDisplayFactor();
float kmhToDisplayFor(float kmh, const Country& country);
float displayToKmhFor(float value, const Country& country);
const char* speedUnitName(const Country& country);
// The text with every "km/h" replaced by "mph" when the current country uses mph.
std::string withSpeedUnit(const std::string& text);

// The profile for the country: mirrored for left-hand traffic (each lane
// keeps its own direction), standard driving lanes at the country's width,
// white lines between opposite drivable lanes turned yellow where that is
// the custom.
Profile adaptProfileToCountry(const Profile& profile, const Country& country);

}  // namespace tarvane
