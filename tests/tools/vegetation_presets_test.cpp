/*
 * Checks which catalogue models a vegetation preset puts into the scatter set, how the smallest
 * scale is corrected, and how the asset browser filters and toggles models. The preset tests build
 * a PresetCatalog, run refreshModelPresets() on a fresh FoliageToolState and, for the set, turn
 * the resulting indices back into names to compare them.
 */
#include "tools/vegetation_presets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvane {
namespace {

// A catalogue of (pack folder, name) entries, looked up as the program's is.
struct PresetCatalog {
  AssetScan scan;
  // Points into `scan`, and its find function holds `this`, so a copied or moved PresetCatalog
  // would still look things up in the old one.
  FoliageCatalog view;
  explicit PresetCatalog(const std::vector<std::pair<std::string, std::string>>& models) {
    for (const auto& [pack, name] : models) {
      AssetEntry e;
      e.name = name;
      e.packFolder = pack;
      e.packLabel = pack;
      e.id = pack + "/" + name;
      scan.idIndex[e.id] = int32_t(scan.entries.size());
      scan.nameIndex.emplace(name, int32_t(scan.entries.size()));
      scan.entries.push_back(e);
    }
    view.entries = &scan.entries;
    view.find = [this](const std::string& id) { return scan.find(id); };
  }
  std::vector<std::string> names(const std::vector<int32_t>& set) const {
    std::vector<std::string> out;
    for (int32_t i : set) out.push_back(scan.entries[size_t(i)].name);
    return out;
  }
};

// The vegetation pack the program ships.
const std::vector<std::pair<std::string, std::string>> kShippedVegetation = {
    {"Vegetation", "tree_default"},    {"Vegetation", "tree_oak"},
    {"Vegetation", "tree_detailed"},   {"Vegetation", "tree_cone"},
    {"Vegetation", "tree_fat"},        {"Vegetation", "tree_palmTall"},
    {"Vegetation", "tree_pineRoundC"}, {"Vegetation", "plant_bushLarge"}};

// The preset's own order counts, not the catalogue's: preset 1 gives tree_pineRoundC before
// tree_cone, though the pack lists tree_cone first.
TEST(VegetationPresets, TakeWhatTheShippedPackHoldsInListOrder) {
  const PresetCatalog catalog(kShippedVegetation);
  struct Case {
    int32_t preset;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0, {"tree_default", "tree_oak", "tree_detailed", "tree_fat"}},
      {1, {"tree_pineRoundC", "tree_cone"}},
      {2, {"tree_palmTall"}},
      {3, {"plant_bushLarge"}},
      {4, {}},
      {5, {}},
      {9, {}},
  };
  for (const Case& c : cases) {
    FoliageToolState s;
    // A leftover choice, which the preset has to replace, even by an empty set as 4, 5 and 9 do.
    s.scatterSet = {7};
    refreshModelPresets(s, c.preset, catalog.view);
    EXPECT_EQ(catalog.names(s.scatterSet), c.names) << c.preset;
  }
}

TEST(VegetationPresets, TropicalTakesPlantsOfThatPackOnly) {
  // Rock_03 is in the right folder but is no plant; Palm_02 is left out because its folder is
  // written in lower case.
  const PresetCatalog catalog({{"Tropical_Environment_Pack_v2.0_Ready", "Big_Palm_01"},
                               {"Tropical_Environment_Pack_v2.0_Ready", "Rock_03"},
                               {"tropical_environment_pack_v2.0_ready", "Palm_02"},
                               {"Tropical_Environment_Pack_v2.0_Ready", "Fern_A"}});
  FoliageToolState s;
  refreshModelPresets(s, 5, catalog.view);
  EXPECT_EQ(catalog.names(s.scatterSet), (std::vector<std::string>{"Big_Palm_01", "Fern_A"}));
  EXPECT_TRUE(hasTropicalPack(catalog.scan.entries));
  EXPECT_FALSE(hasTropicalPack(PresetCatalog(kShippedVegetation).scan.entries));
}

TEST(VegetationPresets, LowestScaleOfZeroBecomesTheDefault) {
  const PresetCatalog catalog(kShippedVegetation);
  // 0 and -1 become 0.8, while 0.3 is kept.
  for (float min : {0.0f, -1.0f, 0.3f}) {
    FoliageToolState s;
    s.foliageScaleMin = min;
    refreshModelPresets(s, 0, catalog.view);
    EXPECT_FLOAT_EQ(s.foliageScaleMin, min > 0.0f ? min : 0.8f);
  }
}

TEST(AssetBrowser, FilterMatchesNameOrPackLabel) {
  AssetEntry oak;
  oak.name = "tree_oak";
  oak.packLabel = "Vegetation";
  AssetEntry rock;
  rock.name = "Rock_03";
  rock.packLabel = "Oakwood Rocks";
  AssetEntry pine;
  pine.name = "tree_pine";
  pine.packLabel = "Vegetation";
  EXPECT_TRUE(assetMatches(oak, "oak"));
  // Case does not count, and the match here is in the label, not the name.
  EXPECT_TRUE(assetMatches(rock, "oak"));
  EXPECT_FALSE(assetMatches(pine, "oak"));
  EXPECT_TRUE(assetMatches(pine, ""));
  EXPECT_TRUE(assetMatches(pine, "e_pine veg"));  // across the blank
}

TEST(AssetBrowser, TwoClicksLeaveTheSetAsItWas) {
  std::vector<int32_t> set = {4, 2, 9};
  // Removing keeps the order of the rest and adding puts the model last, so the same models remain
  // but {4, 2, 9} ends as {4, 9, 2}.
  toggleScatterModel(set, 2);
  EXPECT_EQ(set, (std::vector<int32_t>{4, 9}));
  toggleScatterModel(set, 2);
  EXPECT_EQ(set, (std::vector<int32_t>{4, 9, 2}));
  toggleScatterModel(set, 7);
  toggleScatterModel(set, 7);
  EXPECT_EQ(set, (std::vector<int32_t>{4, 9, 2}));
}

}  // namespace
}  // namespace tarvane
