#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "opendrive/odr_records.h"

namespace tarvane {

// The lamp text of a light in a named state ("green", "yellow", "red;yellow",
// "yellow flashing", "off"; anything else is red), for a head of 2 lamps
// (a pedestrian light) or of 3 (any other count).
std::string lampStates(const std::string& state, int32_t lamps);

// The TrafficSignals block of a scenario's RoadNetwork, at two levels of
// indentation: one controller per exported signal plan, named "junction_"
// and its junction id, with a Phase per phase of positive duration. Empty
// without controllers. Times print as the OpenDRIVE file prints them.
std::string trafficSignalsXml(const std::vector<OdrController>& controllers);

}  // namespace tarvane
