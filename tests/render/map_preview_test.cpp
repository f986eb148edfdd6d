/*
 * Checks the colours of the map preview on tiny terrains, and the line rasteriser beneath it. The
 * terrains have cells of 1 m and start at the origin, and each is drawn with as many pixels as it
 * has cells, so a position in metres is also a position in the picture. Tests add water, a road or
 * a prop to that ground and compare single pixels with exact colours.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "model/network.h"
#include "render/map_raster.h"

using namespace tarvane;

namespace {

using Rgb = std::array<int, 3>;

// A map of n x n cells of 1 m from the origin at one height.
Network previewGround(int32_t n, float height = 0.0f) {
  Network net;
  net.terrain.cell = 1.0f;
  net.terrain.originX = 0.0f;
  net.terrain.originZ = 0.0f;
  // Heights sit on the corners of the cells, so n cells need n + 1 samples each way.
  net.terrain.resX = n + 1;
  net.terrain.resZ = n + 1;
  // At height 0 no height array is asked for, so those tests also cover terrain whose heights were
  // never written.
  if (height != 0.0f) {
    float* h = net.terrain.mutableHeights();
    for (int32_t i = 0; i < (n + 1) * (n + 1); ++i) h[i] = height;
    // The heights were written straight into the array, so the stored range has to be brought up
    // to date by hand.
    net.terrain.updateHeightRange();
  }
  return net;
}

Rgb previewPixel(const RgbaImage& image, int32_t x, int32_t y) {
  // Four bytes a pixel, row after row from the top. Opacity is checked here for each pixel a test
  // reads.
  const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
  EXPECT_EQ(p[3], 255);
  return {p[0], p[1], p[2]};
}

// Two lanes of the given widths, none raised.
Profile flatProfile(float laneWidth) {
  Profile p;
  p.lanes = {ProfileLane{}, ProfileLane{}};
  for (ProfileLane& lane : p.lanes) lane.width = laneWidth;
  return p;
}

TEST(MapPreview, GroundIsTintedByHeight) {
  // The pairs 40 and 90, and -10 and -30, share a colour: the tint stops changing beyond both ends
  // of its scale.
  const struct {
    float height;
    Rgb expected;
  } cases[] = {
      {0.0f, {73, 109, 52}},                           // green low land, flat
      {40.0f, {109, 98, 77}},                          // tan from 40 m
      {90.0f, {109, 98, 77}}, {-10.0f, {79, 70, 52}},  // sea bed below -10 m
      {-30.0f, {79, 70, 52}},
  };
  for (const auto& c : cases) {
    const RgbaImage image = renderMapPreview(previewGround(32, c.height), 32);
    ASSERT_EQ(image.width, 32);
    EXPECT_EQ(previewPixel(image, 16, 16), c.expected) << c.height;
  }
}

TEST(MapPreview, DeepWaterHasOneColourWhateverTheSlope) {
  Network net = previewGround(32);
  float* h = net.terrain.mutableHeights();
  // The ground falls 0.8 m with each column under a water surface at 4 m. The pixels read below
  // are thus about 5.6, 16.8 and 28 m deep, on a steep bed that would show if its shading came
  // through.
  for (int32_t row = 0; row <= 32; ++row)
    for (int32_t col = 0; col <= 32; ++col) h[row * 33 + col] = -float(col) * 0.8f;
  net.terrain.updateHeightRange();
  float* water = net.terrain.mutableWater();
  for (int32_t i = 0; i < 33 * 33; ++i) water[i] = 4.0f;
  const RgbaImage image = renderMapPreview(net, 32);
  for (int32_t x : {2, 16, 30}) EXPECT_EQ(previewPixel(image, x, 16), (Rgb{30, 81, 140})) << x;
}

TEST(MapPreview, ARoadWithoutRaisedLanesIsAllCarriageway) {
  Network net = previewGround(64);
  // The centre line is at z = 32 and two lanes of 3.5 m reach from 28.5 to 35.5, so rows 28 and 35
  // are only half covered and are left out below.
  net.addRoad(net.addNode(vec3(0.0f, 0.0f, 32.0f)), net.addNode(vec3(64.0f, 0.0f, 32.0f)),
              flatProfile(3.5f));
  const RgbaImage image = renderMapPreview(net, 64);
  // 7 m wide at 1 px/m: rows 29..34 lie wholly inside it.
  for (int32_t y = 29; y <= 34; ++y) EXPECT_EQ(previewPixel(image, 20, y), (Rgb{63, 66, 71})) << y;
  EXPECT_EQ(previewPixel(image, 20, 20), (Rgb{73, 109, 52}));
}

TEST(MapPreview, ANarrowRoadIsStillAPixelAndAFifthWide) {
  Network net = previewGround(64);
  // 0.1 m wide at 1 px/m, along a row of pixel centres.
  net.addRoad(net.addNode(vec3(0.0f, 0.0f, 32.5f)), net.addNode(vec3(64.0f, 0.0f, 32.5f)),
              flatProfile(0.05f));
  const RgbaImage image = renderMapPreview(net, 64);
  // Widened to 1.2 px, the road reaches from 31.9 to 33.1: row 32 is covered in full, row 33 by a
  // tenth, and row 34 not at all.
  EXPECT_EQ(previewPixel(image, 20, 32), (Rgb{63, 66, 71}));
  // One pixel off the centre line: a tenth covered by each pass.
  const Rgb side = previewPixel(image, 20, 33);
  EXPECT_NE(side, (Rgb{73, 109, 52}));
  EXPECT_NE(side, (Rgb{63, 66, 71}));
  EXPECT_EQ(previewPixel(image, 20, 34), (Rgb{73, 109, 52}));
}

TEST(MapPreview, PropsMarkOnePixelFromTheGridOn) {
  Network net = previewGround(32);
  // A prop covers the flat ground colour by 80 percent with a dark green. Red is 73 * 0.2 + 255 *
  // 0.12 * 0.8 = 39.08, cut to 39.
  const Rgb dot{int(255.0f * (73.0f / 255.0f * 0.2f + 0.12f * 0.8f)),
                int(255.0f * (109.0f / 255.0f * 0.2f + 0.3f * 0.8f)),
                int(255.0f * (52.0f / 255.0f * 0.2f + 0.12f * 0.8f))};
  const struct {
    float x, z;
    bool drawn;
  } cases[] = {{10.5f, 5.5f, true},
               {-0.5f, 3.5f, true},
               {-1.0f, 3.5f, false},
               {3.5f, -1.0f, false},
               {32.5f, 3.5f, false}};
  for (const auto& c : cases) {
    // A fresh copy for each case, so a dot from one cannot show in the next.
    Network withProp = net;
    Prop prop;
    prop.pos = vec3(c.x, 0.0f, c.z);
    withProp.props = {prop};
    const RgbaImage image = renderMapPreview(withProp, 32);
    // For a prop outside the map this is the nearest edge pixel, where a clamped position would
    // wrongly leave its dot.
    const int32_t col = std::max(0, std::min(31, int32_t(std::trunc(c.x))));
    const int32_t row = std::max(0, std::min(31, int32_t(std::trunc(c.z))));
    EXPECT_EQ(previewPixel(image, col, row), c.drawn ? dot : (Rgb{73, 109, 52}))
        << c.x << "," << c.z;
  }
}

TEST(MapPreview, AShortPolylineDrawsNothing) {
  RgbaImage image = RgbaImage::filled(8, 8, 10, 20, 30);
  const RgbaImage before = image;
  // A single point has no segment to stroke, so not even a round dot may appear.
  rasterStrokePolyline(image, 1.0f, glm::vec2(0.0f), {glm::vec2(4.0f, 4.0f)}, 2.0f,
                       glm::vec3(1.0f));
  rasterStrokePolyline(image, 1.0f, glm::vec2(0.0f), {}, 2.0f, glm::vec3(1.0f));
  // Far outside the picture.
  rasterStrokePolyline(image, 1.0f, glm::vec2(0.0f), {glm::vec2(1e9f, 1e9f), glm::vec2(2e9f, 1e9f)},
                       2.0f, glm::vec3(1.0f));
  EXPECT_EQ(image.pixels, before.pixels);
}

}  // namespace
