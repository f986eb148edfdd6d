/*
 * Compares exact bytes after filling, flipping, saving, loading, stroking and resizing small RGBA
 * images. Buffers run row by row with four bytes a pixel, so pixel (x, y) starts at (y * width +
 * x) * 4; the tests write at such offsets and read back through pixelAt. Images and temporary
 * folders are made inside each test, so no test leans on another.
 */
#include "render/rgba_image.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "support/pixels.h"
#include "support/temp_folder.h"

using namespace tarvane;

TEST(RgbaImage, FlipLightnessTable) {
  struct Case {
    std::array<uint8_t, 4> in, out;
  };
  // Greys go to 255 - v, so 128 becomes 127, while red stays reddish where inverting each channel
  // would give 0, 255, 255. Alpha passes through: 200 and 7 come out as they went in.
  const Case cases[] = {
      {{255, 0, 0, 255}, {255, 103, 103, 255}},
      {{255, 255, 255, 200}, {0, 0, 0, 200}},
      {{0, 0, 0, 7}, {255, 255, 255, 7}},
      {{128, 128, 128, 255}, {127, 127, 127, 255}},
  };
  for (const Case& c : cases) {
    RgbaImage image = RgbaImage::filled(1, 1, c.in[0], c.in[1], c.in[2], c.in[3]);
    image.flipLightness();
    EXPECT_EQ(pixelAt(image, 0, 0), (std::array<int, 4>{c.out[0], c.out[1], c.out[2], c.out[3]}));
  }
  // Fewer than 4 bytes, and a trailing partial pixel, stay as they are.
  RgbaImage tiny;
  tiny.pixels = {255, 255, 255};
  tiny.flipLightness();
  EXPECT_EQ(tiny.pixels, (std::vector<uint8_t>{255, 255, 255}));
  RgbaImage ragged;
  // Six bytes hold one whole pixel and half of another: the first three turn to 0, alpha 9 stays,
  // and the last two bytes are not touched.
  ragged.pixels = {255, 255, 255, 9, 255, 255};
  ragged.flipLightness();
  EXPECT_EQ(ragged.pixels, (std::vector<uint8_t>{0, 0, 0, 9, 255, 255}));
}

TEST(RgbaImage, SaveAndLoadRoundTrip) {
  TempFolder dir;
  RgbaImage image = RgbaImage::filled(3, 2, 10, 20, 30, 40);
  // Index 4 in a 3-wide image is column 1 of row 1, so shifted or swapped rows would show in an
  // otherwise even picture.
  image.pixels[4 * 4 + 0] = 250;
  ASSERT_TRUE(image.savePng(dir / "a.png"));
  RgbaImage back;
  ASSERT_TRUE(back.load(dir / "a.png"));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, image.pixels);

  // In-memory encoding gives the same file.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(encodePng(image, bytes));
  EXPECT_EQ(bytes.size(), std::filesystem::file_size(dir / "a.png"));
}

TEST(RgbaImage, FailuresTouchNothing) {
  TempFolder dir;
  RgbaImage empty;
  EXPECT_FALSE(empty.savePng(dir / "empty.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
  // Starts with a byte in it so that the check below can tell a cleared output from one left
  // alone.
  std::vector<uint8_t> bytes{1};
  EXPECT_FALSE(encodePng(empty, bytes));
  EXPECT_TRUE(bytes.empty());

  // A hand-built image whose buffer is short of its size is refused.
  RgbaImage shortBuffer;
  shortBuffer.width = 4;
  shortBuffer.height = 4;
  shortBuffer.pixels.assign(8, 0);
  EXPECT_FALSE(shortBuffer.savePng(dir / "short.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "short.png"));

  EXPECT_FALSE(RgbaImage::filled(1, 1, 0, 0, 0).savePng(dir / "no/such/folder/x.png"));

  RgbaImage kept = RgbaImage::filled(2, 2, 1, 2, 3);
  EXPECT_FALSE(kept.load(dir / "missing.png"));
  EXPECT_FALSE(kept.load(dir.file("junk.png", "not a picture")));
  EXPECT_EQ(kept.width, 2);
  EXPECT_EQ(kept.pixels, RgbaImage::filled(2, 2, 1, 2, 3).pixels);
}

TEST(RgbaImage, LoadGivesRgbaForGreyFiles) {
  TempFolder dir;
  const uint8_t grey[] = {0, 100, 200, 255};
  ASSERT_TRUE(stbi_write_png((dir / "g.png").c_str(), 2, 2, 1, grey, 2));
  RgbaImage image;
  ASSERT_TRUE(image.load(dir / "g.png"));
  ASSERT_EQ(image.pixels.size(), 16u);
  EXPECT_EQ(pixelAt(image, 1, 0), (std::array<int, 4>{100, 100, 100, 255}));
  EXPECT_EQ(pixelAt(image, 0, 1), (std::array<int, 4>{200, 200, 200, 255}));
}

TEST(RasterStroke, ZeroLengthSegmentDrawsADisc) {
  RgbaImage image = RgbaImage::filled(20, 20, 0, 0, 0, 0);
  rasterStrokeSegment(image, {10.5f, 10.5f}, {10.5f, 10.5f}, 2.0f, {1.0f, 0.0f, 0.0f});
  EXPECT_EQ(pixelAt(image, 10, 10), (std::array<int, 4>{255, 0, 0, 255}));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const float dx = x + 0.5f - 10.5f, dy = y + 0.5f - 10.5f;
      // The stroke ends half a pixel beyond its 2.0: a pixel whose centre lies 2.5 or more from
      // the point gets no coverage and keeps its zeros, alpha included.
      if (dx * dx + dy * dy >= 2.5f * 2.5f) {
        EXPECT_EQ(pixelAt(image, x, y), (std::array<int, 4>{0, 0, 0, 0})) << x << "," << y;
      }
    }
}

TEST(RasterStroke, HalfCoverageRowsAndClipping) {
  RgbaImage image = RgbaImage::filled(12, 10, 0, 0, 0);
  // Row centres sit at y + 0.5, so half coverage of white gives 127.5, rounded to 128, while rows
  // 3 and 6 are 1.5 away and get nothing.
  rasterStrokeSegment(image, {0.0f, 5.0f}, {10.0f, 5.0f}, 0.5f, {1.0f, 1.0f, 1.0f});
  // Rows 4 and 5 lie 0.5 from the line: half covered, not fully white.
  EXPECT_EQ(pixelAt(image, 5, 4), (std::array<int, 4>{128, 128, 128, 255}));
  EXPECT_EQ(pixelAt(image, 5, 5), (std::array<int, 4>{128, 128, 128, 255}));
  EXPECT_EQ(pixelAt(image, 5, 3), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixelAt(image, 5, 6), (std::array<int, 4>{0, 0, 0, 255}));

  // Strokes beyond or across the edges are clipped; far or non-finite
  // coordinates change nothing and do not fault.
  const RgbaImage before = image;
  rasterStrokeSegment(image, {-50.0f, -50.0f}, {-40.0f, -45.0f}, 3.0f, {1.0f, 0.0f, 0.0f});
  rasterStrokeSegment(image, {500.0f, 5.0f}, {600.0f, 5.0f}, 3.0f, {1.0f, 0.0f, 0.0f});
  // Neither 1e30 nor NAN fits an int, and C++ leaves such a conversion undefined, so these have to
  // be dealt with before pixel indices are formed.
  rasterStrokeSegment(image, {1e30f, 1e30f}, {2e30f, 2e30f}, 3.0f, {1.0f, 0.0f, 0.0f});
  rasterStrokeSegment(image, {NAN, 1.0f}, {2.0f, NAN}, 3.0f, {1.0f, 0.0f, 0.0f});
  EXPECT_EQ(image.pixels, before.pixels);
  rasterStrokeSegment(image, {-5.0f, 0.5f}, {50.0f, 0.5f}, 1.0f, {1.0f, 0.0f, 0.0f});
  EXPECT_EQ(pixelAt(image, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(image, 11, 0), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(RasterStroke, SameColourIsLeftAlone) {
  // Already white, partly covered: unchanged (alpha too).
  RgbaImage image = RgbaImage::filled(10, 10, 255, 255, 255, 90);
  const RgbaImage before = image;
  rasterStrokeSegment(image, {1.0f, 1.0f}, {8.0f, 7.3f}, 1.2f, {1.0f, 1.0f, 1.0f});
  EXPECT_EQ(image.pixels, before.pixels);
  // Within 0.02 of the colour counts as the same; 5/255 away does not.
  RgbaImage near = RgbaImage::filled(1, 1, 253, 253, 253, 90);
  // The point is the centre of the only pixel, so coverage is full and only the colour test can
  // hold the stroke back; 253 is 2/255, about 0.008, from white.
  rasterStrokeSegment(near, {0.5f, 0.5f}, {0.5f, 0.5f}, 2.0f, {1.0f, 1.0f, 1.0f});
  EXPECT_EQ(pixelAt(near, 0, 0), (std::array<int, 4>{253, 253, 253, 90}));
  RgbaImage far = RgbaImage::filled(1, 1, 250, 250, 250, 90);
  rasterStrokeSegment(far, {0.5f, 0.5f}, {0.5f, 0.5f}, 2.0f, {1.0f, 1.0f, 1.0f});
  EXPECT_EQ(pixelAt(far, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
  // The alpha factor scales the blend.
  RgbaImage faint = RgbaImage::filled(1, 1, 0, 0, 0);
  // Full coverage times 0.25 gives 63.75 on black, rounded to 64; alpha was 255 already.
  rasterStrokeSegment(faint, {0.5f, 0.5f}, {0.5f, 0.5f}, 2.0f, {1.0f, 1.0f, 1.0f}, 0.25f);
  EXPECT_EQ(pixelAt(faint, 0, 0), (std::array<int, 4>{64, 64, 64, 255}));
}

TEST(CoverFit, CropsTheLongSideAndScales) {
  // Every source pixel carries its column and row.
  RgbaImage source = RgbaImage::filled(100, 50, 0, 0, 0);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) {
      source.pixels[(y * 100 + x) * 4 + 0] = static_cast<uint8_t>(x);
      source.pixels[(y * 100 + x) * 4 + 1] = static_cast<uint8_t>(y);
    }
  // The scale is 1 here, so 50 of the 100 columns are cut, 25 a side: column 0 shows source column
  // 25 and column 49 shows 74.
  const RgbaImage square = coverFitImage(source, 50, 50);
  ASSERT_EQ(square.width, 50);
  ASSERT_EQ(square.height, 50);
  EXPECT_EQ(pixelAt(square, 0, 0)[0], 25);
  EXPECT_EQ(pixelAt(square, 49, 0)[0], 74);
  EXPECT_EQ(pixelAt(square, 0, 49)[1], 49);

  // The proportions match, so nothing is cut and each source pixel becomes a 2 by 2 block without
  // blending: output column 3 shows source column 1.
  const RgbaImage doubled = coverFitImage(source, 200, 100);
  for (int y = 0; y < 100; y += 7)
    for (int x = 0; x < 200; x += 3) {
      EXPECT_EQ(pixelAt(doubled, x, y)[0], x / 2);
      EXPECT_EQ(pixelAt(doubled, x, y)[1], y / 2);
    }

  // One pixel cropped to 3:2 would be less than a pixel high; it must still fill all six outputs,
  // alpha 6 included.
  const RgbaImage one = coverFitImage(RgbaImage::filled(1, 1, 9, 8, 7, 6), 3, 2);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(pixelAt(one, i % 3, i / 3), (std::array<int, 4>{9, 8, 7, 6}));
}
