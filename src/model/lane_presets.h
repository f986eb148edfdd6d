#pragma once

#include <string>
#include <vector>

#include "model/profile.h"

namespace tarvane {

// A lane of the type with its own width and direction and the type's height.
ProfileLane laneOfType(int32_t type, float width, int32_t dir);

// The 16 built-in lane profiles, built anew on every call in a fixed order.
// The first is the profile of new roads and the fallback of name lookups.
std::vector<Profile> builtinLanePresets();

// Appends a default profile with these lanes and marks, fitted to its lanes.
void addLanePreset(std::vector<Profile>& list, std::string name, std::vector<ProfileLane> lanes,
                   std::vector<int32_t> marks);

}  // namespace tarvane
