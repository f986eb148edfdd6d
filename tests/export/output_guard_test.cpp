// No export replaces the map it reads.
#include "export/output_guard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "export/export_scene.h"
#include "geometry/geo_fixtures.h"
#include "render/asset_catalog.h"
#include "render/rgba_image.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;

// Checks that an export refuses to write over the map it reads, first by asking the two path
// functions directly and then by running a whole scene export. The first test reaches one map file
// through several paths and links and compares the verdicts of sameExistingFile and
// outputsSpareMap. The second puts the map where exportScene would store a texture and expects an
// error, an untouched map and neither scene nor sidecar on disk.
TEST(OutputGuard, TheSameFileByAnyName) {
  TempFolder t;
  const std::string map = t.file("maps/town.json", "{}");
  t.file("maps/other.json", "{}");
  // The link's target is relative, so it resolves from maps/ and points at maps/town.json. Its
  // .png ending shows that the name plays no part.
  std::filesystem::create_symlink("town.json", t / "maps/link.png");
  std::filesystem::create_hard_link(map, t / "hard.json");
  const struct {
    std::string output;
    bool same;
  } cases[] = {
      {map, true},
      {t / "maps/../maps/./town.json", true},
      {t / "maps/link.png", true},
      {t / "hard.json", true},
      {t / "maps/other.json", false},
      {t / "maps/new.json", false},  // not there yet: nobody's map
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sameExistingFile(c.output, map), c.same) << c.output;
    std::string error;
    // The harmless first.r16 stands in front, so a check that stopped at the first output would
    // miss the clash.
    EXPECT_EQ(outputsSpareMap(map, {t / "maps/first.r16", c.output}, &error), !c.same);
    if (c.same) {
      EXPECT_EQ(error, "cannot write " + c.output + ": it is the map being exported");
    }
  }
  EXPECT_TRUE(outputsSpareMap("", {map}, nullptr));
}

// A texture of the scene would land on the map: refused before the sidecar
// or any other file is written. Another name in that folder is no matter.
TEST(OutputGuard, SceneTexturesSpareAMapInTheirFolder) {
  TempFolder t;
  const std::string assets = t.folder("assets");
  std::filesystem::create_directories(t / ("assets/" + streetKitTexturesFolder()));
  RgbaImage::filled(4, 4, 90, 90, 95, 255)
      .savePng(t / ("assets/" + streetKitTexturesFolder() + "T_Concrete_Asphalt_BaseColor.png"));
  const StraightRoad road(40.0f);
  GeoCache cache = windowlessCache();
  cache.update(road.net);

  // The first name is the file the road's asphalt texture is stored under; town.json is the
  // counter-case, where the export must go through.
  for (const char* name : {"T_Concrete_Asphalt_BaseColor.png", "town.json"}) {
    SCOPED_TRACE(name);
    TempFolder out;
    SceneOptions options;
    options.mapFile = out.file(std::string("scene_textures/") + name, "the map");
    std::string error;
    const bool written = exportScene(road.net, cache, assets, out / "scene.usda", options, &error);
    if (std::string(name) == "town.json") {
      EXPECT_TRUE(written) << error;
      EXPECT_TRUE(std::filesystem::exists(out / "scene_textures/T_Concrete_Asphalt_BaseColor.png"));
      continue;
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cannot write " + out / "scene_textures/T_Concrete_Asphalt_BaseColor.png" +
                         ": it is the map being exported");
    EXPECT_EQ(readBytes(options.mapFile), "the map");
    EXPECT_FALSE(std::filesystem::exists(out / "scene.usda"));
    EXPECT_FALSE(std::filesystem::exists(out / "scene.semantics.json"));
  }
}
