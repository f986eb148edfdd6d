#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/foliage_tool.h"

namespace tarvane {

// The pack folder the tropical preset takes its plants from.
inline constexpr const char* kTropicalPackFolder = "Tropical_Environment_Pack_v2.0_Ready";
// The preset buttons' labels by index; the last one only with the tropical pack.
inline constexpr const char* kVegetationPresetNames[6] = {"Deciduous",      "Pines",  "Palms",
                                                          "Bushes & rocks", "Autumn", "Tropical"};

// Replaces the scatter set with the preset's models that the catalogue
// holds (0 to 4: fixed names in list order; 5: the tropical pack's plants),
// and brings a lowest scale of 0 or less back to 0.8.
void refreshModelPresets(FoliageToolState& state, int32_t preset, const FoliageCatalog& catalog);

// Whether the catalogue holds a model of the tropical pack.
bool hasTropicalPack(const std::vector<AssetEntry>& entries);

// The asset browser's match: an empty filter, or the lower-cased name, a
// blank and the pack label containing the lower-cased filter.
bool assetMatches(const AssetEntry& entry, const std::string& lowerFilter);

// Adds the model to the set, or takes it out when it is there already.
void toggleScatterModel(std::vector<int32_t>& set, int32_t index);

}  // namespace tarvane
