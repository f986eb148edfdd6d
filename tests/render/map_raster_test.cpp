#include "render/map_raster.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "files/project.h"
#include "model/lane_presets.h"
#include "model/network.h"
#include "support/pixels.h"

using namespace tarvane;

namespace {

const Rgba kBackground{251, 252, 255, 255};
const Rgba kMajor{151, 170, 205, 255};  // (0.55, 0.63, 0.78) at 0.9 over the background
const Rgba kMinor{197, 210, 231, 255};  // (0.72, 0.78, 0.88) at 0.8
const Rgba kWet{214, 235, 255, 255};
const Rgba kWhite{255, 255, 255, 255};
const Rgba kCarriageway{237, 242, 250, 255};

// A grid of x by z metres with 1 m cells from the origin.
Network gridMap(int32_t x, int32_t z) {
  Network net;
  net.terrain.cell = 1.0f;
  net.terrain.originX = 0.0f;
  net.terrain.originZ = 0.0f;
  net.terrain.resX = x + 1;
  net.terrain.resZ = z + 1;
  return net;
}

Profile preset(const std::string& name) {
  for (const Profile& p : builtinLanePresets())
    if (p.name == name) return p;
  return {};
}

// One road along x through the middle of the grid.
void addRoadAcross(Network& net, const std::string& profile) {
  const float x1 = net.terrain.cell * float(net.terrain.resX - 1);
  const float zm = net.terrain.originZ + net.terrain.cell * float(net.terrain.resZ - 1) / 2.0f;
  const uint32_t a = net.addNode(vec3(net.terrain.originX, 0.0f, zm));
  const uint32_t b = net.addNode(vec3(net.terrain.originX + x1, 0.0f, zm));
  net.addRoad(a, b, preset(profile));
}

}  // namespace

TEST(MapRaster, PictureSizeFollowsTheLongerSide) {
  struct Case {
    int32_t resX, resZ, size, width, height;
  };
  const Case cases[] = {
      {513, 257, 256, 256, 128},  // 1024 x 512 m
      {513, 6, 256, 256, 8},      // 1024 x 10 m: never below 8 pixels
      {6, 513, 256, 8, 256},
      {101, 101, 3, 8, 8},
  };
  for (const Case& c : cases) {
    Network net;
    net.terrain.resX = c.resX;
    net.terrain.resZ = c.resZ;
    const RgbaImage image = rasterizeMap(net, c.size);
    EXPECT_EQ(image.width, c.width) << c.resX << " x " << c.resZ;
    EXPECT_EQ(image.height, c.height) << c.resX << " x " << c.resZ;
    ASSERT_EQ(image.pixels.size(), size_t(c.width) * size_t(c.height) * 4);
  }
}

TEST(MapRaster, BackgroundAndFrame) {
  const RgbaImage image = rasterizeMap(gridMap(100, 50), 100);
  EXPECT_EQ(pixelAt(image, 50, 25), kBackground);
  // The frame runs along the outermost pixels in the ink colour.
  EXPECT_EQ(pixelAt(image, 0, 25), (Rgba{26, 48, 92, 255}));
  EXPECT_EQ(pixelAt(image, 50, 49), (Rgba{26, 48, 92, 255}));
}

TEST(MapRaster, ContourStepsFollowTheHeightRange) {
  struct Case {
    float range;
    int majors, minors;
  };
  // A ramp along x from 0 to the range, one pixel a metre: 100 m gives
  // lines every 8 m and major ones every 40 m, 20 m every 1 m and 5 m.
  const Case cases[] = {{100.0f, 2, 10}, {20.0f, 3, 16}, {0.005f, 0, 0}};
  for (const Case& c : cases) {
    Network net = gridMap(100, 10);
    float* h = net.terrain.mutableHeights();
    for (int32_t z = 0; z <= 10; ++z)
      for (int32_t x = 0; x <= 100; ++x) h[z * 101 + x] = c.range * float(x) / 100.0f;
    net.terrain.updateHeightRange();
    const RgbaImage image = rasterizeMap(net, 100);
    int majors = 0, minors = 0;
    for (int x = 2; x < image.width - 2; ++x) {  // clear of the frame
      majors += pixelAt(image, x, 5) == kMajor;
      minors += pixelAt(image, x, 5) == kMinor;
    }
    EXPECT_EQ(majors, c.majors) << c.range;
    EXPECT_EQ(minors, c.minors) << c.range;
  }
  // Level ground away from 0 draws none either.
  Network level = gridMap(100, 10);
  float* h = level.terrain.mutableHeights();
  for (int i = 0; i < 101 * 11; ++i) h[i] = 0.005f;
  level.terrain.updateHeightRange();
  const RgbaImage image = rasterizeMap(level, 100);
  for (int x = 2; x < image.width - 2; ++x) EXPECT_EQ(pixelAt(image, x, 5), kBackground);
}

TEST(MapRaster, WaterAndShore) {
  Network net = gridMap(100, 10);
  net.terrain.mutableHeights();
  float* level = net.terrain.mutableWater();
  for (int32_t z = 0; z <= 10; ++z)
    for (int32_t x = 0; x <= 40; ++x) level[z * 101 + x] = 1.0f;
  const RgbaImage image = rasterizeMap(net, 100);
  EXPECT_EQ(pixelAt(image, 10, 5), kWet);
  EXPECT_EQ(pixelAt(image, 80, 5), kBackground);
  // The last wet column before dry ground gets the shore line.
  int shore = 0;
  for (int x = 2; x < 98; ++x)
    shore += pixelAt(image, x, 5) != kWet && pixelAt(image, x, 5) != kBackground;
  EXPECT_EQ(shore, 1);
}

TEST(MapRaster, RoadsShowTheirCarriagewayOnlyWithRaisedLanes) {
  struct Case {
    const char* profile;
    Rgba centre;
  };
  // A street with sidewalks shows its carriageway; an alley has no raised
  // lane, so its surface stays white.
  const Case cases[] = {{"2-lane street", kCarriageway}, {"Alley", kWhite}};
  for (const Case& c : cases) {
    Network net = gridMap(100, 100);
    addRoadAcross(net, c.profile);
    const RgbaImage image = rasterizeMap(net, 100);
    EXPECT_EQ(pixelAt(image, 50, 50), c.centre) << c.profile;
    EXPECT_EQ(pixelAt(image, 50, 20), kBackground) << c.profile;
  }
}

TEST(MapRaster, PropsAreLeftOutFromTheLimitOn) {
  for (const size_t count : {kRasterPropLimit - 1, kRasterPropLimit}) {
    Network net = gridMap(100, 100);
    Prop prop;
    prop.pos = vec3(50.5f, 0.0f, 50.5f);
    net.props.assign(count, prop);
    const RgbaImage image = rasterizeMap(net, 100);
    // A ring of radius 2.5 px around the prop's pixel; its middle stays clear.
    const bool drawn = pixelAt(image, 53, 50) != kBackground;
    EXPECT_EQ(drawn, count < kRasterPropLimit) << count;
    EXPECT_EQ(pixelAt(image, 50, 50), kBackground) << count;
  }
}

TEST(MapRaster, EmptyProjectSheet) {
  const Project project;
  const RgbaImage sheet = rasterizeProject(project, 420);
  ASSERT_EQ(sheet.width, 420);
  ASSERT_EQ(sheet.height, 280);
  // Dashes of 8 px from (126, 70): the first drawn, the second not.
  EXPECT_NE(pixelAt(sheet, 130, 70), kBackground);
  EXPECT_EQ(pixelAt(sheet, 138, 70), kBackground);
  EXPECT_NE(pixelAt(sheet, 126, 206), kBackground);
  EXPECT_NE(pixelAt(sheet, 294, 206), kBackground);
  EXPECT_NE(pixelAt(sheet, 130, 210), kBackground);
  EXPECT_EQ(pixelAt(sheet, 200, 140), kBackground);
  // Grid lines every 16 px.
  EXPECT_NE(pixelAt(sheet, 0, 100), kBackground);
  EXPECT_NE(pixelAt(sheet, 20, 32), kBackground);
  EXPECT_EQ(pixelAt(sheet, 20, 40), kBackground);
  // The smallest size still gives a picture.
  EXPECT_EQ(rasterizeProject(project, 1).height, 1);
}

TEST(MapRaster, TurnedMapsShowTurnedOnTheSheet) {
  struct Case {
    int32_t rotation;
    bool roadAlongX;
  };
  const Case cases[] = {{0, true}, {1, false}, {2, true}, {3, false}};
  for (const Case& c : cases) {
    auto net = std::make_shared<Network>(gridMap(100, 100));
    net->terrain.originX = net->terrain.originZ = -50.0f;
    addRoadAcross(*net, "Avenue 4-lane divided");
    Project project;
    ProjectMap map;
    map.network = net;
    map.rotation = c.rotation;
    project.maps.push_back(map);
    const RgbaImage sheet = rasterizeProject(project, 216);  // 2 px a metre
    ASSERT_EQ(sheet.width, 216);
    ASSERT_EQ(sheet.height, 216);
    const Rgba alongX = pixelAt(sheet, 108 + 60, 108);
    const Rgba alongZ = pixelAt(sheet, 108, 108 + 60);
    EXPECT_EQ(alongX != kBackground, c.roadAlongX) << c.rotation;
    EXPECT_EQ(alongZ != kBackground, !c.roadAlongX) << c.rotation;
    // Outside the map: the sheet's own colour; its edge: the ink frame.
    EXPECT_EQ(pixelAt(sheet, 2, 2), (Rgba{239, 243, 248, 255}));
  }
}

// Entries sharing one map draw it once for each picture size; the sheet is
// the one of separate copies, at every size and turn.
TEST(MapRaster, EntriesSharingAMapDrawAsSeparateCopies) {
  auto net = std::make_shared<Network>(gridMap(100, 100));
  net->terrain.originX = net->terrain.originZ = -50.0f;
  addRoadAcross(*net, "Avenue 4-lane divided");
  Project shared, copies;
  const struct {
    vec2 offset;
    int32_t rotation;
  } places[] = {
      {vec2(0.0f), 0}, {vec2(100.0f, 0.0f), 1}, {vec2(0.0f, 100.0f), 0}, {vec2(100.0f), 2}};
  for (const auto& place : places) {
    ProjectMap map;
    map.offset = place.offset;
    map.rotation = place.rotation;
    map.network = net;
    shared.maps.push_back(map);
    map.network = std::make_shared<Network>(*net);
    copies.maps.push_back(map);
  }
  for (const int32_t size : {16, 216}) {
    const RgbaImage a = rasterizeProject(shared, size);
    const RgbaImage b = rasterizeProject(copies, size);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_TRUE(a.pixels == b.pixels) << size;
  }
}
