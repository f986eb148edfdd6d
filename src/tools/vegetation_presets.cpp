/*
 * Turns a preset index into catalogue indices in the tool's scatter set, and offers small helpers
 * on that set and on the asset list. Presets 0 to 4 look fixed names up through the catalogue's
 * find function, while 5 scans its entries for plants of one pack. Both replace the same set that
 * toggleScatterModel edits one model at a time.
 */
#include "tools/vegetation_presets.h"

#include <algorithm>

#include "render/lower_case.h"

namespace tarvane {

namespace {

// Rows follow the preset index, so a row's place must agree with its label in
// kVegetationPresetNames and with the bound of 5 in refreshModelPresets.
const std::vector<std::vector<std::string>>& presetTable() {
  static const std::vector<std::vector<std::string>> table = {
      {"tree_default", "tree_oak", "tree_detailed", "tree_fat", "tree_tall", "tree_simple"},
      {"tree_pineRoundA", "tree_pineRoundC", "tree_pineTallA", "tree_pineTallB", "tree_pineSmallA",
       "tree_cone"},
      {"tree_palmTall", "tree_palmBend", "tree_palmDetailedTall", "tree_palmShort"},
      {"plant_bush", "plant_bushLarge", "plant_bushDetailed", "rock_largeA", "rock_smallA",
       "grass_large", "flower_redA", "flower_yellowA"},
      {"tree_default_fall", "tree_oak_fall", "tree_detailed_fall", "tree_fat_fall"},
  };
  return table;
}

constexpr float kDefaultScaleMin = 0.8f;

// The folder must match exactly, but one of the words anywhere in the lower-cased name is enough:
// Big_Palm_02 passes, Rock_01 does not.
bool tropicalPlant(const AssetEntry& e) {
  if (e.packFolder != kTropicalPackFolder) return false;
  const std::string name = lowerCased(e.name);
  for (const char* word : {"palm", "tree", "plant", "fern", "bush"})
    if (name.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

void refreshModelPresets(FoliageToolState& state, int32_t preset, const FoliageCatalog& catalog) {
  state.scatterSet.clear();
  // The set is already cleared here, so an index outside 0 to 5 or a catalogue without the needed
  // member leaves it empty.
  if (preset >= 0 && preset < 5 && catalog.find) {
    for (const std::string& name : presetTable()[size_t(preset)]) {
      const int32_t index = catalog.find(name);
      // Names the catalogue lacks are skipped, so the set can be shorter than its row.
      if (index >= 0) state.scatterSet.push_back(index);
    }
  } else if (preset == 5 && catalog.entries) {
    for (size_t i = 0; i < catalog.entries->size(); ++i)
      if (tropicalPlant((*catalog.entries)[i])) state.scatterSet.push_back(int32_t(i));
  }
  if (state.foliageScaleMin <= 0.0f) state.foliageScaleMin = kDefaultScaleMin;
}

bool hasTropicalPack(const std::vector<AssetEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const AssetEntry& e) { return e.packFolder == kTropicalPackFolder; });
}

// The filter must come in lower case, as only the entry's text is converted here. The joining
// blank lets a filter span the end of the name and the start of the label.
bool assetMatches(const AssetEntry& entry, const std::string& lowerFilter) {
  if (lowerFilter.empty()) return true;
  return lowerCased(entry.name + " " + entry.packLabel).find(lowerFilter) != std::string::npos;
}

void toggleScatterModel(std::vector<int32_t>& set, int32_t index) {
  const auto it = std::find(set.begin(), set.end(), index);
  if (it == set.end())
    set.push_back(index);
  else
    set.erase(it);
}

}  // namespace tarvane
