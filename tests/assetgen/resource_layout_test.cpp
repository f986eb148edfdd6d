/*
 * Checks the assets, fonts, samples and notices that the build laid out beside the binaries, and
 * lays them out again to compare. The tests read the finished tree under kBin, so that tree must
 * exist before they run. Catalogue tests first fill the static AssetCatalog by a scan, then look
 * models up by name and load them from the entry's paths. The layout tests call layOutResources on
 * temporary folders with sources() as the input, either whole or with one folder replaced by a
 * path that does not exist.
 */
#include "assetgen/resource_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "app/windowless.h"
#include "assetgen/car_models.h"
#include "geometry/asset_lookup.h"
#include "geometry/geo_fixtures.h"
#include "model/catalog.h"
#include "render/asset_catalog.h"
#include "render/model_loader.h"
#include "render/model_texture.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

const std::string kBin = TARVANE_BIN_DIR;
const std::string kAssets = kBin + "/assets";

// These paths are fixed at compile time. The repeat test can expect equal bytes only while they
// are the same sources the build used.
LayoutSources sources() {
  LayoutSources s;
  s.samples = TARVANE_SAMPLES_DIR;
  s.fonts = TARVANE_OPEN_SANS_DIR;
  s.fontCopyright = TARVANE_FONT_COPYRIGHT;
  s.licences = TARVANE_LICENCE_TEXTS;
  s.packageDocs = TARVANE_PACKAGE_DOCS;
  return s;
}

// Relative path -> bytes of every file below the folder.
std::map<std::string, std::vector<uint8_t>> filesBelow(const fs::path& folder) {
  // Keys are relative to the folder, so two trees in different places can be compared by name, and
  // the map's order hides the directory's own.
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      files[fs::relative(e.path(), folder).string()] = readFileBytes(e.path().string());
  return files;
}

// The catalogue must hold exactly these and the car models, so a model added to a pack has to be
// added here too.
const char* const kModels[] = {"light-square",
                               "light-curved",
                               "light-square-double",
                               "light-curved-double",
                               "traffic-light",
                               "tree_default",
                               "tree_oak",
                               "tree_detailed",
                               "tree_cone",
                               "tree_fat",
                               "tree_palmTall",
                               "tree_pineRoundC",
                               "plant_bushLarge"};
const char* const kCarModels[] = {"car-body", "car-wheel"};

}  // namespace

TEST(ResourceLayout, TexturesHaveTheirSizes) {
  const std::string identify = findTool("identify");
  if (identify.empty()) GTEST_SKIP() << "identify (imagemagick) is not installed";
  const std::string textures = kAssets + "/" + kStreetKitFolder + "/Textures/";
  struct Case {
    const char* file;
    const char* expected;
  };
  const Case cases[] = {{"T_Concrete_Asphalt_BaseColor.png", "2048 2048"},
                        {"T_Concrete_BaseColor.png", "2048 2048"},
                        {"T_Dirt_BaseColor.png", "2048 2048"},
                        {"T_Concrete_Normal.png", "2048 2048"},
                        {"T_Dirt_Normal.png", "2048 2048"},
                        {"T_Street_Decals.png", "1024 1024 srgba"}};
  for (const Case& c : cases) {
    std::string out;
    // Sizes alone are nine characters, as in "2048 2048". A longer expectation such as "1024 1024
    // srgba" also asks for the channels, which shows that the decals kept their alpha.
    const char* format = std::string(c.expected).size() > 9 ? "%w %h %[channels]" : "%w %h";
    ASSERT_TRUE(toolSucceeds({identify, "-format", format, textures + c.file}, &out)) << c.file;
    EXPECT_EQ(out, c.expected) << c.file;
  }
}

TEST(ResourceLayout, FontsAndSamplesBesideTheAssets) {
  for (const char* font : {"OpenSans-Regular.ttf", "OpenSans-SemiBold.ttf", "OpenSans-Bold.ttf",
                           "LICENSE-OpenSans.txt"})
    EXPECT_TRUE(fs::is_regular_file(kBin + "/resources/fonts/" + font)) << font;
  // The source spells the name "Semibold" and the installed file "SemiBold". On a file system that
  // minds case these are two names, so the copy is compared with its source.
  EXPECT_EQ(readFileBytes(kBin + "/resources/fonts/OpenSans-SemiBold.ttf"),
            readFileBytes(std::string(TARVANE_OPEN_SANS_DIR) + "/OpenSans-Semibold.ttf"));
  // The comparison starts from the source samples: each must have an equal copy, while further
  // files beside the copies go unnoticed.
  for (const auto& [name, bytes] : filesBelow(TARVANE_SAMPLES_DIR))
    EXPECT_EQ(readFileBytes(kBin + "/resources/samples/" + name), bytes) << name;
}

// Every shipped pack has a verified credits row whose licence file exists.
TEST(ResourceLayout, PacksAreCreditedAndLicensed) {
  std::set<std::string> folders;
  for (const auto& e : fs::directory_iterator(kAssets))
    if (e.is_directory()) folders.insert(e.path().filename().string());
  // Comparing whole sets fails both for a pack that is missing and for a folder that nobody
  // listed.
  EXPECT_EQ(folders, (std::set<std::string>{kStreetKitFolder, kStreetPropsFolder, kVegetationFolder,
                                            kCarPackFolder}));
  for (const std::string& folder : folders) {
    const AssetPack* row = nullptr;
    for (const AssetPack& p : assetPackTable())
      if (p.folder == folder) row = &p;
    ASSERT_NE(row, nullptr) << folder;
    EXPECT_TRUE(row->verified) << folder;
    EXPECT_EQ(row->licence, "CC0 1.0 (public domain)");
    // The licence path starts with the pack's folder and is relative to the assets root, which is
    // why kAssets goes in front of it below.
    EXPECT_EQ(row->licenceFile, folder + "/" + kPackLicenceFile);
    const std::vector<uint8_t> text = readFileBytes(kAssets + "/" + row->licenceFile);
    EXPECT_NE(std::string(text.begin(), text.end()).find("CC0 1.0 Universal"), std::string::npos);
  }
}

// The catalogue finds every model with no pack skipped, each at a size in
// metres, and the road builder places them through the installed lookup.
TEST(ResourceLayout, CatalogueListsAndPlacesTheModels) {
  // The flag comes before the scan so that a pack without a verified row would be skipped, and
  // show up in skippedPacks().
  AssetCatalog::setAllowUnverified(false);
  AssetCatalog::scan(kAssets);
  EXPECT_TRUE(AssetCatalog::skippedPacks().empty());
  EXPECT_EQ(AssetCatalog::entries().size(), std::size(kModels) + std::size(kCarModels));
  for (const char* name : kModels) {
    // A name that is not found gives a negative index. It must be ruled out before the cast to
    // size_t, which would turn it into a huge one.
    const int32_t index = AssetCatalog::find(name);
    ASSERT_GE(index, 0) << name;
    const AssetEntry& e = AssetCatalog::entries()[size_t(index)];
    EXPECT_EQ(e.scale, 1.0f);
    LoadedModel model;
    std::string error;
    ASSERT_TRUE(loadModel(kAssets + "/" + e.filePath, kAssets + "/" + e.packFolder, model, &error))
        << error;
    EXPECT_GT(model.boundsMax.y - model.boundsMin.y, 1.0f) << name;
  }
  EXPECT_EQ(AssetCatalog::entries()[size_t(AssetCatalog::find("light-square"))].packLabel,
            "City: road props");

  // The lookup is shared by the whole process. It is put back to an empty one at the end, so that
  // later tests do not build roads with these models.
  installAssetLookup();
  StraightRoad r(100.0f);
  Road& road = *r.net.findRoad(r.road);
  // Lights on both sides and trees on the left give the road something to place; a bare road could
  // leave the instance list empty.
  road.lightsLeft = road.lightsRight = true;
  road.treesLeft = true;
  GeoCache cache = windowlessCache();
  cache.update(r.net);
  const RoadGeo* geo = cache.findRoad(r.road);
  ASSERT_NE(geo, nullptr);
  ASSERT_FALSE(geo->mesh.instances.empty());
  // An instance with model -1 would be one whose name the lookup could not resolve.
  for (const ModelInstance& m : geo->mesh.instances) EXPECT_NE(m.model, -1);
  setAssetLookup(AssetLookup{});
}

// The drive finds the car by its pack and name, at the size its wheel
// placement assumes: a wheel 0.804 m across standing on the body's ground.
TEST(ResourceLayout, CarPackFitsTheDrivesWheelPlacement) {
  AssetCatalog::setAllowUnverified(false);
  AssetCatalog::scan(kAssets);
  // The boxes are outer limits in metres, in the order x, y, z. The wheel's 0.402 m radius gives
  // the 0.804 m diameter, and its x range is uneven, from -0.14 to 0.11.
  struct Case {
    const char* id;
    glm::vec3 low, high;
  };
  const Case cases[] = {
      {"tarvane-car/car-body", {-0.95f, 0.25f, -2.3f}, {0.95f, 1.5f, 2.3f}},
      {"tarvane-car/car-wheel", {-0.14f, -0.402f, -0.402f}, {0.11f, 0.402f, 0.402f}}};
  for (const Case& c : cases) {
    const int32_t index = AssetCatalog::find(c.id);
    ASSERT_GE(index, 0) << c.id;
    const AssetEntry& e = AssetCatalog::entries()[size_t(index)];
    EXPECT_EQ(e.scale, 1.0f);
    LoadedModel model;
    std::string error;
    ASSERT_TRUE(loadModel(kAssets + "/" + e.filePath, kAssets + "/" + e.packFolder, model, &error))
        << error;
    for (int axis = 0; axis < 3; ++axis) {
      // Each side may pass its limit by a millimetre for rounding. A model that is too small
      // passes here, so the wheel's diameter is measured separately below.
      EXPECT_GE(model.boundsMin[axis], c.low[axis] - 1e-3f) << c.id << " axis " << axis;
      EXPECT_LE(model.boundsMax[axis], c.high[axis] + 1e-3f) << c.id << " axis " << axis;
    }
  }
  const AssetEntry& wheel =
      AssetCatalog::entries()[size_t(AssetCatalog::find("tarvane-car/car-wheel"))];
  LoadedModel model;
  ASSERT_TRUE(
      loadModel(kAssets + "/" + wheel.filePath, kAssets + "/" + wheel.packFolder, model, nullptr));
  // The tyre is round: as tall as it is long, its hub at the origin.
  EXPECT_NEAR(model.boundsMax.y - model.boundsMin.y, 0.804f, 0.01f);
  EXPECT_NEAR(model.boundsMax.z - model.boundsMin.z, 0.804f, 0.01f);
}

// Laying the root out again gives the same bytes as the build's.
TEST(ResourceLayout, SameSourcesGiveTheSameBytes) {
  TempFolder again;
  std::string error;
  ASSERT_TRUE(layOutResources(again.str(), sources(), &error)) << error;
  for (const char* part : {"assets", "resources"}) {
    const auto built = filesBelow(kBin + "/" + part);
    const auto made = filesBelow(again / part);
    // Equal counts, together with every built name being found in the new tree, mean that the two
    // sets of names are the same.
    ASSERT_EQ(built.size(), made.size()) << part;
    for (const auto& [name, bytes] : built) {
      auto it = made.find(name);
      ASSERT_NE(it, made.end()) << name;
      // Comparing inside EXPECT_TRUE makes a failure print the file's name instead of two long
      // byte lists.
      EXPECT_TRUE(it->second == bytes) << name;
    }
  }
}

// The notices name every library and font with its licence text, and the
// full texts the Debian copyright files only refer to.
TEST(ResourceLayout, NoticesCarryEveryLicence) {
  const std::vector<uint8_t> bytes = readFileBytes(kBin + "/" + kNoticesFile);
  const std::string notices(bytes.begin(), bytes.end());
  ASSERT_FALSE(notices.empty());
  for (const NoticeSource& source : noticeSources()) {
    // The title must fill a heading line of its own; the closing line break keeps a longer title
    // with the same beginning from matching.
    EXPECT_NE(notices.find(std::string("## ") + source.title + "\n"), std::string::npos)
        << source.title;
    const std::vector<uint8_t> copyright =
        readFileBytes(std::string(TARVANE_PACKAGE_DOCS) + "/" + source.package + "/copyright");
    EXPECT_NE(notices.find(std::string(copyright.begin(), copyright.end())), std::string::npos)
        << source.package;
  }
  for (const char* text : {"## Tarvane's asset packs", "Apache License", "Version 2.0",
                           "CC0 1.0 Universal", "Open Sans"})
    EXPECT_NE(notices.find(text), std::string::npos) << text;
}

TEST(ResourceLayout, MissingSourcesFailWithTheirPath) {
  TempFolder root;
  LayoutSources s = sources();
  s.fonts = root / "nowhere";
  std::string error;
  EXPECT_FALSE(layOutResources(root.str(), s, &error));
  EXPECT_NE(error.find(root / "nowhere"), std::string::npos) << error;
  // Starting again from the full sources restores the fonts, so the second failure can only come
  // from the package documents.
  s = sources();
  s.packageDocs = root / "docs";
  EXPECT_FALSE(layOutResources(root.str(), s, &error));
  EXPECT_NE(error.find(root / "docs"), std::string::npos) << error;
}
