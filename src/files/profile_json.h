#pragma once

#include <string>

#include "model/profile.h"

namespace tarvane {

// The profile as compact JSON text (no white space, keys in byte order,
// non-ASCII as it is): two profiles with the same text store the same.
// Text that is not UTF-8 comes out as U+FFFD rather than failing.
std::string profileToJsonText(const Profile& profile);

}  // namespace tarvane
