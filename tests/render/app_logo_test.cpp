#include "render/app_logo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "support/pixels.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A square art picture, one colour, or a black and white checkerboard.
void writeArt(const TempFolder& art, int pixels, int width, int height, bool checker) {
  RgbaImage image = RgbaImage::filled(width, height, 200, 30, 40);
  if (checker)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t v = (x + y) % 2 ? 255 : 0;
        for (int c = 0; c < 3; ++c) image.pixels[(size_t(y) * width + x) * 4 + c] = v;
      }
  ASSERT_TRUE(image.savePng(art / ("logo-" + std::to_string(pixels) + ".png")));
}

}  // namespace

TEST(AppLogo, LinesAreFixedAndFitTheBox) {
  const auto lines = logoLines();
  EXPECT_EQ(lines, logoLines());
  // Per road: 4 top and 2 bottom outline runs, 2 end lines and 3 corner
  // posts; the ground outline in 3 runs (its back borders broken where the
  // roads meet them); the base: 2 lines and 3 posts.
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[22].size(), 27u);   // ground: (0, 0) up to road B
  EXPECT_EQ(lines[23].size(), 181u);  // beyond road B, both front borders, up to road A
  EXPECT_EQ(lines[24].size(), 27u);   // beyond road A back to (0, 0)

  float xMin = 1e9f, xMax = -1e9f, yMin = 1e9f, yMax = -1e9f;
  for (const auto& line : lines)
    for (const glm::vec2 p : line) {
      xMin = std::min(xMin, p.x);
      xMax = std::max(xMax, p.x);
      yMin = std::min(yMin, p.y);
      yMax = std::max(yMax, p.y);
    }
  EXPECT_NEAR(xMax - xMin, 54.0f, 1e-4f);
  EXPECT_LT(yMax - yMin, 54.0f);
  EXPECT_NEAR((xMin + xMax) / 2.0f, 32.0f, 1e-4f);
  EXPECT_NEAR((yMin + yMax) / 2.0f, 32.0f, 1e-4f);
}

TEST(AppLogo, DrawnIconIsWhiteLinesOnBlack) {
  const RgbaImage icon = renderAppIcon(64, "");
  ASSERT_EQ(icon.width, 64);
  ASSERT_EQ(icon.height, 64);
  EXPECT_EQ(pixelAt(icon, 0, 0), (Rgba{0, 0, 0, 255}));
  int left = 64, right = -1;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const Rgba p = pixelAt(icon, x, y);
      ASSERT_EQ(p[0], p[1]);
      ASSERT_EQ(p[0], p[2]);
      ASSERT_EQ(p[3], 255);
      if (p[0] > 0) left = std::min(left, x), right = std::max(right, x);
    }
  // 54 px of drawing, centred, and half a line's width beyond on each side.
  EXPECT_EQ(left, 4);
  EXPECT_EQ(right, 59);

  // The front post of the base stands on x = 32: across it the light sums
  // to the line's width of 1.4 px.
  const auto lines = logoLines();
  const auto& post = lines[28];
  ASSERT_NEAR(post[0].x, 32.0f, 1e-4f);
  const int row = int((post[0].y + post[1].y) / 2.0f);
  float light = 0.0f;
  for (int x = 29; x <= 34; ++x) light += float(pixelAt(icon, x, row)[0]) / 255.0f;
  EXPECT_NEAR(light, 1.4f, 0.02f);
}

TEST(AppLogo, ArtPicturesAreUsedWhenTheyFit) {
  TempFolder art;
  writeArt(art, 256, 256, 256, false);
  // Exactly the size: as it is; larger: box-filtered down.
  RgbaImage icon = renderAppIcon(256, art.str());
  EXPECT_EQ(pixelAt(icon, 100, 100), (Rgba{200, 30, 40, 255}));
  icon = renderAppIcon(48, art.str());
  ASSERT_EQ(icon.width, 48);
  EXPECT_EQ(pixelAt(icon, 0, 0), (Rgba{200, 30, 40, 255}));
  EXPECT_EQ(pixelAt(icon, 47, 47), (Rgba{200, 30, 40, 255}));
  // Nothing of 512 or more: the drawn logo.
  icon = renderAppIcon(512, art.str());
  ASSERT_EQ(icon.width, 512);
  EXPECT_EQ(pixelAt(icon, 0, 0), (Rgba{0, 0, 0, 255}));

  // A checkerboard halved: every 2 x 2 box averages to grey, halves rounded up.
  TempFolder checker;
  writeArt(checker, 64, 64, 64, true);
  icon = renderAppIcon(32, checker.str());
  EXPECT_EQ(pixelAt(icon, 5, 9), (Rgba{128, 128, 128, 255}));
}

TEST(AppLogo, ArtPicturesThatAreNotSquareAreNeverUsed) {
  TempFolder art;
  writeArt(art, 32, 32, 31, false);
  for (const int size : {32, 16}) {
    const RgbaImage icon = renderAppIcon(size, art.str());
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    EXPECT_EQ(pixelAt(icon, 0, 0), (Rgba{0, 0, 0, 255})) << size;
  }
}
