/*
 * Checks the scan of a model folder and the lookups on its result against small trees of files
 * made for the purpose. A test fills a TempFolder, hands its path to scanAssetFolder with the
 * table from testPacks, and compares the ids, labels, paths and skipped packs that come back. One
 * test drives the static AssetCatalog instead; its setting and entries outlive a scan object, so
 * the flag is set before each scan and reset at the end. The last test compares hand-made entries
 * without touching the disk.
 */
#include "render/asset_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A credits table with every role the scan gives a pack.
std::vector<AssetPack> testPacks() {
  // The scale defaults to 1, so the 0.01 of the "Pack" row shows up in an entry only if the scan
  // carried it over from the table.
  auto row = [](const char* folder, const char* name, bool verified, float scale = 1.0f) {
    AssetPack p;
    p.folder = folder;
    p.name = name;
    p.verified = verified;
    p.scale = scale;
    return p;
  };
  // The row with the empty folder stands for models lying directly in the root, and the one with
  // the empty name tests the fallback label.
  return {
      row("Pack", "Buildings", true, 0.01f),
      row("Props", "City: road props", true),
      row("RoadTex", "Road textures", true),
      row("Nature Kit (2.1)", "Nature", true),
      row("Shady", "Shady pack", false),
      row("Nameless", "", true),
      row("", "Misc", false),
  };
}

// Keeps the order of the scan, so comparing with a list checks the sorting along with the
// filtering.
std::vector<std::string> ids(const AssetScan& scan) {
  std::vector<std::string> out;
  for (const AssetEntry& e : scan.entries) out.push_back(e.id);
  return out;
}

// Goes through idIndex, so a position that no longer matches the sorted entries fails the tests
// too. The pointer leads into scan.entries and is good only as long as the scan is.
const AssetEntry* entry(const AssetScan& scan, const std::string& id) {
  auto it = scan.idIndex.find(id);
  return it == scan.idIndex.end() ? nullptr : &scan.entries[it->second];
}

}  // namespace

// An id is the pack folder and the file's stem without subfolders, so Pack/car.obj and
// Pack/sub/car.gltf compete for "Pack/car". Of the fifteen files six remain: two lose to a better
// format, the others are filtered out.
TEST(AssetCatalog, ScanNamesFiltersAndOrdersModels) {
  TempFolder assets;
  assets.file("Pack/car.obj");
  assets.file("Pack/sub/car.gltf");  // same id, worse format: the OBJ stays
  assets.file("Pack/truck.fbx");
  assets.file("Pack/sub/truck.dae");  // worse format, met in any order
  assets.file("Pack/Lamp.OBJ");       // extensions compare lower-cased
  assets.file("Pack/bench.glb");
  assets.file("Pack/readme.txt");
  assets.file("Pack/Animations/walk.fbx");
  // Missing from the expected ids although it lies beside car.obj, so its own name is what rules
  // it out.
  assets.file("Pack/animal.obj");
  assets.file("Pack/FBX (Unreal)/rock.fbx");
  assets.file("RoadTex/asphalt.obj");
  assets.file("tex/plane.obj");
  assets.file("Universal Animation Library[Standard]/idle.obj");
  assets.file("Props/cone.obj");
  assets.file("Nameless/crate.obj");

  const AssetScan scan = scanAssetFolder(assets.str(), testPacks(), false);
  EXPECT_EQ(scan.root, assets.str());
  // Label first ("Buildings" < "City: road props" < "Nameless"), then the
  // lower-cased name (bench < car < Lamp < truck).
  const std::vector<std::string> want = {"Pack/bench", "Pack/car",   "Pack/Lamp",
                                         "Pack/truck", "Props/cone", "Nameless/crate"};
  EXPECT_EQ(ids(scan), want);

  const AssetEntry* car = entry(scan, "Pack/car");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->name, "car");
  EXPECT_EQ(car->packFolder, "Pack");
  EXPECT_EQ(car->packLabel, "Buildings");
  EXPECT_EQ(car->filePath, "Pack/car.obj");
  EXPECT_FLOAT_EQ(car->scale, 0.01f);
  EXPECT_EQ(entry(scan, "Pack/truck")->filePath, "Pack/truck.fbx");
  EXPECT_EQ(entry(scan, "Pack/Lamp")->name, "Lamp");
  EXPECT_FLOAT_EQ(entry(scan, "Props/cone")->scale, 1.0f);
  // A row without a display name shows its folder.
  EXPECT_EQ(entry(scan, "Nameless/crate")->packLabel, "Nameless");
  // "tex" and "Universal Animation Library[Standard]" have no row in the table, yet are not
  // reported: files the filter drops do not make their folder a skipped pack.
  EXPECT_TRUE(scan.skippedPacks.empty());
}

// Covers both ways of being unverified: "Shady" has a row that says so, "Unknown" has no row at
// all.
TEST(AssetCatalog, UnverifiedPacksAreSkippedUnlessAllowed) {
  TempFolder assets;
  assets.file("loose.obj");
  assets.file("Unknown/thing.obj");
  assets.file("Unknown/other.glb");
  assets.file("Shady/box.obj");
  assets.file("Pack/car.obj");

  const AssetScan strict = scanAssetFolder(assets.str(), testPacks(), false);
  EXPECT_EQ(ids(strict), std::vector<std::string>{"Pack/car"});
  // Each folder once; the loose models' folder is the empty name.
  std::vector<std::string> skipped = strict.skippedPacks;
  // Sorted here so that the test does not depend on the order in which folders are met.
  std::sort(skipped.begin(), skipped.end());
  EXPECT_EQ(skipped, (std::vector<std::string>{"", "Shady", "Unknown"}));

  const AssetScan open = scanAssetFolder(assets.str(), testPacks(), true);
  EXPECT_TRUE(open.skippedPacks.empty());
  struct Case {
    const char* id;
    const char* label;
    const char* pack;
    const char* file;
  };
  // The suffix goes on the label alone. A loose model gets "misc" in its id, while its packFolder
  // stays empty and its path has no folder.
  const Case cases[] = {
      {"misc/loose", "Misc (unverified license)", "", "loose.obj"},
      {"Unknown/thing", "Unknown (unverified license)", "Unknown", "Unknown/thing.obj"},
      {"Shady/box", "Shady pack (unverified license)", "Shady", "Shady/box.obj"},
      {"Pack/car", "Buildings", "Pack", "Pack/car.obj"},
  };
  for (const Case& c : cases) {
    const AssetEntry* e = entry(open, c.id);
    ASSERT_NE(e, nullptr) << c.id;
    EXPECT_EQ(e->packLabel, c.label);
    EXPECT_EQ(e->packFolder, c.pack);
    EXPECT_EQ(e->filePath, c.file);
  }
  // Without a row there is no scale to take, so the model keeps its own size.
  EXPECT_FLOAT_EQ(entry(open, "Unknown/thing")->scale, 1.0f);
}

TEST(AssetCatalog, FindByIdThenByNameWithPreferredPacks) {
  TempFolder assets;
  assets.file("Pack/bench.obj");
  assets.file("Props/bench.obj");  // preferred owner, though "Buildings" sorts first
  assets.file("Pack/tree.obj");
  assets.file("Nature Kit (2.1)/tree.obj");
  assets.file("Pack/bin.obj");
  const AssetScan scan = scanAssetFolder(assets.str(), testPacks(), false);

  // Turns the -1 of a miss into "-", so hits and misses fit in one table and a miss never indexes
  // the entries.
  auto idAt = [&](const std::string& key) {
    const int32_t i = scan.find(key);
    return i < 0 ? std::string("-") : scan.entries[i].id;
  };
  struct Case {
    const char* key;
    const char* want;
  };
  // "OtherPack/bench" is no id, so the lookup falls back to "bench", which two packs own, and
  // picks Props. "Pack/" leaves an empty name, which matches nothing.
  const Case cases[] = {
      {"Pack/bench", "Pack/bench"},        // exact id wins over the preference
      {"bench", "Props/bench"},            // bare name: the preferred pack
      {"OtherPack/bench", "Props/bench"},  // moved or removed pack folder
      {"tree", "Nature Kit (2.1)/tree"},
      {"Gone/bin", "Pack/bin"},
      {"bin", "Pack/bin"},
      {"Pack/chair", "-"},
      {"", "-"},
      {"Pack/", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(idAt(c.key), c.want) << c.key;
}

// The tree has both kinds of picture and takes the one in Previews; the rock has only the
// isometric one and falls back to it.
TEST(AssetCatalog, PreviewPictures) {
  TempFolder assets;
  assets.file("Pack/tree.obj");
  assets.file("Pack/Previews/tree.png");
  assets.file("Pack/Isometric/tree_NE.png");
  assets.file("Pack/rock.obj");
  assets.file("Pack/Isometric/rock_NE.png");
  assets.file("Pack/bush.obj");
  assets.file("Pack/Previews/Bush.png");  // names compare exactly
  const AssetScan scan = scanAssetFolder(assets.str(), testPacks(), false);
  EXPECT_EQ(entry(scan, "Pack/tree")->previewPath, "Pack/Previews/tree.png");
  EXPECT_EQ(entry(scan, "Pack/rock")->previewPath, "Pack/Isometric/rock_NE.png");
  EXPECT_EQ(entry(scan, "Pack/bush")->previewPath, "");
}

TEST(AssetCatalog, MissingFolderGivesAnEmptyCatalogue) {
  TempFolder base;
  const AssetScan scan = scanAssetFolder(base / "no-such-folder", testPacks(), true);
  EXPECT_TRUE(scan.entries.empty());
  EXPECT_TRUE(scan.skippedPacks.empty());
  EXPECT_EQ(scan.find("anything"), -1);
}

TEST(AssetCatalog, ProcessWideCatalogueUsesThePackTable) {
  TempFolder assets;
  assets.file("loose.obj");
  // Compares addresses: the catalogue must hand out the shared table itself, not a copy.
  EXPECT_EQ(&AssetCatalog::packs(), &assetPackTable());

  AssetCatalog::setAllowUnverified(false);
  AssetCatalog::scan(assets.str());
  EXPECT_EQ(AssetCatalog::root(), assets.str());
  EXPECT_TRUE(AssetCatalog::entries().empty());
  EXPECT_EQ(AssetCatalog::skippedPacks(), std::vector<std::string>{""});

  AssetCatalog::setAllowUnverified(true);
  EXPECT_TRUE(AssetCatalog::allowUnverified());
  AssetCatalog::scan(assets.str());  // a rescan replaces everything
  // Asserted, since the next lines read entry 0.
  ASSERT_EQ(AssetCatalog::entries().size(), 1u);
  EXPECT_EQ(AssetCatalog::entries()[0].id, "misc/loose");
  EXPECT_EQ(AssetCatalog::entries()[0].packLabel, "Misc (unverified license)");
  EXPECT_TRUE(AssetCatalog::skippedPacks().empty());
  EXPECT_EQ(AssetCatalog::find("loose"), 0);
  // The flag is shared by the whole process, so it goes back to false for tests that run later.
  AssetCatalog::setAllowUnverified(false);
}

// In plain byte order "Lamp" would come before "bench", as capitals sort first. "Bench" and
// "bench" are not less than each other either way round, which keeps the comparison a valid one
// for sorting.
TEST(AssetCatalog, EntryOrder) {
  auto e = [](const char* label, const char* name) {
    AssetEntry a;
    a.packLabel = label;
    a.name = name;
    return a;
  };
  EXPECT_TRUE(assetEntryLess(e("Buildings", "zebra"), e("City: road props", "apple")));
  EXPECT_TRUE(assetEntryLess(e("P", "bench"), e("P", "Lamp")));
  EXPECT_FALSE(assetEntryLess(e("P", "Lamp"), e("P", "bench")));
  EXPECT_FALSE(assetEntryLess(e("P", "Bench"), e("P", "bench")));
  EXPECT_FALSE(assetEntryLess(e("P", "bench"), e("P", "Bench")));
}
