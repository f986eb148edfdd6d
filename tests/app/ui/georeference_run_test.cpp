// A session under a virtual display: a UTM map whose underlays are an
// elevation model, a picture with a world file and a point cloud, all made
// here, opened with the Georeference window over it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <glm/trigonometric.hpp>
#include <string>

#include "app/ui/sample_run.h"
#include "files/map_file.h"
#include "import/geo_projection.h"
#include "import/underlay_fixtures.h"
#include "import/underlay_place.h"
#include "import/underlay_raster.h"
#include "render/camera.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/temp_folder.h"
#include "tools/picking.h"

using namespace tarvane;

namespace {

const RunView kGeoView{{-10.0f, 0.0f, 10.0f, 0.0f, 62.0f, 260.0f}, kFirstWindow};
const char* const kUtm32Prj =
    "PROJCS[\"ETRS89 / UTM zone 32N\",GEOGCS[\"ETRS89\"],AUTHORITY[\"EPSG\",\"25832\"]]";

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(GeoreferenceRun, UnderlaysUnderAUtmMap) {
  TempFolder home;
  Network net;
  std::string error;
  ASSERT_TRUE(
      loadMapFile(net, std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json", &error))
      << error;
  net.geoOrigin.valid = true;
  net.geoOrigin.crs = 1;
  net.geoOrigin.lat = 48.1;
  net.geoOrigin.lon = 9.0;
  const GeoProjection projection(net);
  const double e0 = projection.originEasting, n0 = projection.originNorthing;

  // An elevation model of 50 x 50 samples of 2 m over map x -110..-10,
  // z -10..90: a ramp to the east with hills on it.
  std::vector<uint8_t> samples;
  for (int row = 0; row < 50; ++row)
    for (int col = 0; col < 50; ++col) {
      const double h = 0.5 * col + 8.0 * std::sin(col * 0.3) * std::cos(row * 0.3) + 20.0;
      tiffPutSample(samples, uint16_t(h * 100.0), false);
    }
  TiffBuild dem = tiffImage(50, 50, 16, 1, samples);
  dem.set(33922, 12, {0, 0, 0, e0 - 110.0, n0 + 10.0, 0})
      .set(33550, 12, {2, 2, 0})
      .set(34735, 3, {1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 25832});
  writeUnderlayBytes(home / "dem.tif", dem.bytes());

  // A picture of 64 x 64 pixels of 1 m over map x 20..84, z -90..-26, with
  // its world file and projection file.
  RgbaImage site = RgbaImage::filled(64, 64, 230, 120, 40);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x / 16 + y / 16) % 2) {
        uint8_t* p = &site.pixels[size_t(y * 64 + x) * 4];
        p[0] = 40;
        p[1] = 110;
        p[2] = 230;
      }
  ASSERT_TRUE(site.savePng(home / "site.png"));
  char world[256];
  std::snprintf(world, sizeof world, "1\n0\n0\n-1\n%.3f\n%.3f\n", e0 + 20.5, n0 + 89.5);
  writeText(home / "site.pgw", world);
  writeText(home / "site.prj", kUtm32Prj);

  // A point cloud of 40 x 40 points 1 m apart over map x 20..60, z 20..60,
  // rising to the north-east.
  LasBuild cloud;
  cloud.format = 1;
  cloud.recordLength = 28;
  cloud.addGeoKeys({1024, 0, 1, 1, 3072, 0, 1, 25832});
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j)
      cloud.points.push_back({int32_t(std::lround((e0 + 20.0 + i) * 100.0)),
                              int32_t(std::lround((n0 - 20.0 - j) * 100.0)),
                              int32_t((i + 40 - j) * 10), uint16_t(100 * i), uint8_t(2)});
  writeUnderlayBytes(home / "cloud.las", cloud.bytes());

  for (const char* name : {"dem.tif", "site.png", "cloud.las"}) {
    Underlay u;
    u.name = name;
    u.path = home / name;
    if (u.name == "cloud.las") {
      u.kind = 2;
      u.opacity = 1.0f;
      u.pointSize = 3.0f;
    } else {
      UnderlayRaster raster;
      ASSERT_TRUE(readRaster(u.path, false, raster, &error)) << error;
      u.kind = raster.elevationCandidate ? 1 : 0;
      placeUnderlayRaster(net, raster, u.affine, &u.note);
      ASSERT_EQ(u.note.rfind("placed by its georeference", 0), 0u) << name << ": " << u.note;
    }
    net.underlays.push_back(u);
  }
  const std::string map = home / "utm.json";
  ASSERT_TRUE(saveMapFile(net, map, &error)) << error;

  // The Map menu's title, then its "Georeference..." entry.
  const std::string shot = home / "georeference.png";
  const std::string script =
      "wait 4\nmove 128 11\nwait 1\ndown 0\nwait 1\nup 0\nwait 2\n"
      "move 160 85\nwait 1\ndown 0\nwait 1\nup 0\nwait 2\n"
      "move 250 400\nwait 1\nwheel -40\nwait 4\nshot " +
      shot + "\nquit\n";
  const ToolRun run = runInWindow(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", kGeoView.camEnv(), "TARVANE_SCRIPT=" + home.file("script.txt", script)},
      kFirstWindow);
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage picture;
  ASSERT_TRUE(picture.load(shot));
  writeTestOutput(picture, "georeference_run");

  // The picture lies where its world file puts it: an orange square at
  // pixel (8, 8), a blue one at (24, 8).
  auto colourAt = [&](vec3 p) {
    const vec2 px = kGeoView.screen(p);
    const uint8_t* c = &picture.pixels[(size_t(px.y) * size_t(picture.width) + size_t(px.x)) * 4];
    return glm::ivec3(c[0], c[1], c[2]);
  };
  const glm::ivec3 orange = colourAt(vec3(28.5f, 0.0f, -81.5f));
  const glm::ivec3 blue = colourAt(vec3(44.5f, 0.0f, -81.5f));
  EXPECT_GT(orange.r, orange.b + 60) << orange.r << " " << orange.g << " " << orange.b;
  EXPECT_GT(blue.b, blue.r + 60) << blue.r << " " << blue.g << " " << blue.b;
}
