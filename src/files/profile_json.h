#pragma once

#include <stdexcept>
#include <string>

#include "model/profile.h"

namespace tarvane {

// The profile as compact JSON text (no white space, keys in byte order,
// non-ASCII as it is): two profiles with the same text store the same.
// Text that is not UTF-8 comes out as U+FFFD rather than failing.
std::string profileToJsonText(const Profile& profile);

// The refusal of a profile of more than kMaxProfileLanes lanes, thrown as
// soon as one lane too many is met: the map reader gives it as it is, rather
// than reading the whole text again to name the fault.
struct TooManyLanes : std::runtime_error {
  TooManyLanes();
};

}  // namespace tarvane
