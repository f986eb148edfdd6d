#pragma once

#include <string>

#include "model/network.h"
#include "model/profile.h"

namespace tarvane {

// The asset pack whose models become the test town's buildings; the
// program ships no such pack yet, so the town has none.
inline constexpr const char* kBuildingsKitFolder = "city-buildings";

// A copy of the first built-in lane preset of that exact name, else of the
// first built-in preset.
Profile presetByName(const std::string& name);

// Fills an empty map with the self-test's town: a 1200 m terrain with a
// hill and a lake, a 6 x 6 grid of avenues and streets with trees and
// signals, the buildings kit's first models, and a road through the hill
// in a tunnel.
void buildTestTown(Network& town);

}  // namespace tarvane
