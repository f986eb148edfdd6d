#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <type_traits>

namespace tarvane {

// Heights beyond this, like positions that are not finite, are no real map's:
// the OpenDRIVE writer refuses them rather than fit its curves through them,
// and the OpenDRIVE import leaves out a road that reaches them.
inline constexpr double kMaxOdrHeight = 1e6;

// "height <h> m is beyond ±1000000 m", the height as it was compared, to
// enough digits that 1000001 does not read as the bound itself: a map's
// single precision in its shortest exact form, a file's double to 12.
template <class Number>
std::string heightBeyondText(Number h) {
  char number[64];
  if constexpr (std::is_same_v<Number, float>) {
    const std::to_chars_result r = std::to_chars(number, number + sizeof number, h);
    *r.ptr = '\0';
  } else {
    std::snprintf(number, sizeof number, "%.12g", double(h));
  }
  return "height " + std::string(number) + " m is beyond \u00b11000000 m";
}

}  // namespace tarvane
