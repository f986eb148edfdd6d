#pragma once

#include <cstdint>

namespace tarvane {

// The sun seen from a place at a local standard time (the time zone of the
// longitude, no daylight saving): azimuth clockwise from geographic north
// in [0, 360) and elevation above the horizon, both in degrees. The month
// is held to 1..12; the day is used as given.
void sunPosition(double latitude, double longitude, int32_t year, int32_t month, int32_t day,
                 double hour, double& azimuth, double& elevation);

// Daylight in lux for the sun at an elevation in degrees under a cloud cover
// in eighths of the sky (held to 0..8): 0 at -6 degrees and below, a linear
// twilight ramp up to 400 at the horizon, and above it a clear-sky curve
// dimmed by cloud, never below 400.
double sunIlluminance(double elevation, int32_t cloud);

}  // namespace tarvane
