#pragma once

#include <cstdint>

namespace tarvane {

// The sun seen from a place at a local standard time (the time zone of the
// longitude, no daylight saving): azimuth clockwise from geographic north
// in [0, 360) and elevation above the horizon, both in degrees. The month
// is held to 1..12; the day is used as given.
void sunPosition(double latitude, double longitude, int32_t year, int32_t month, int32_t day,
                 double hour, double& azimuth, double& elevation);

}  // namespace tarvane
