/*
 * Checks single sign pictures, from the geometry helpers up to drawSign. A SignCanvas holds a
 * square of float RGBA pixels that start fully transparent; shapes are given in units from -1 to 1
 * across it, whatever its size. The helpers draw a sign by its key and read pixels back at chosen
 * points. A SignFont that is not loaded leaves out the text, so shape tests run without Open Sans,
 * and tests that need the font skip or relax without it.
 */
#include "render/sign_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "model/catalog.h"
#include "render/test_fonts.h"

using namespace tarvane;

namespace {

const SignKind& kindOf(const char* key) { return signKinds()[size_t(signKindIndex(key))]; }

SignCanvas draw(const char* key, int32_t value, const SignFont& font, int32_t size = 64) {
  SignCanvas canvas(size);
  drawSign(canvas, kindOf(key), value, font);
  return canvas;
}

// The result points at r, g, b, a inside the canvas, so it must not outlive the canvas.
const float* pixel(const SignCanvas& c, int32_t col, int32_t row) {
  return &c.pixels[(size_t(col) + size_t(row) * size_t(c.size)) * 4];
}

// From the first to the last column holding a dark (text) pixel on the
// middle rows of a speed sign.
int32_t darkColumns(const SignCanvas& c) {
  int32_t first = -1, last = -1;
  for (int32_t col = 0; col < c.size; ++col) {
    // An unpainted pixel is all zeros and would pass as dark by its red alone, so the loop also
    // asks for alpha above 0.9. It stops at the first hit in a column.
    bool dark = false;
    for (int32_t row = c.size * 3 / 8; row < c.size * 5 / 8 && !dark; ++row)
      dark = pixel(c, col, row)[0] < 0.3f && pixel(c, col, row)[3] > 0.9f;
    if (!dark) continue;
    if (first < 0) first = col;
    last = col;
  }
  // Gaps between digits count, as this is the span of the whole text; a canvas with no dark column
  // gives 0.
  return first < 0 ? 0 : last - first + 1;
}

std::filesystem::path scratchFile(const char* name, const std::string& bytes) {
  const std::filesystem::path dir = std::filesystem::current_path() / "test-output" / "render";
  std::filesystem::create_directories(dir);
  const std::filesystem::path p = dir / name;
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the caller loads the file.
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

}  // namespace

TEST(SignPictures, Primitives) {
  const SignPolygon square{{-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f}};
  EXPECT_TRUE(square.contains(0.0f, 0.0f));
  EXPECT_FALSE(square.contains(0.6f, 0.0f));
  EXPECT_FALSE(SignPolygon{}.contains(0.0f, 0.0f));
  EXPECT_TRUE(scalePolygon(square, 2.0f).contains(0.9f, 0.9f));

  const SignPolygon hex = regularPolygon(6, 2.0f, 0.0f);
  ASSERT_EQ(hex.xy.size(), 12u);
  EXPECT_FLOAT_EQ(hex.xy[0], 2.0f);
  // Index 3 is the y of the second corner, a sixth of a turn on from (2, 0): 2 * sin(60 degrees),
  // about 1.732.
  EXPECT_NEAR(hex.xy[3], 2.0f * std::sin(3.14159265f / 3.0f), 1e-6f);

  // A thick segment includes the points at exactly its half-width; a
  // zero-length one is a disc.
  EXPECT_TRUE(nearSegment(0.0f, 0.5f, -1.0f, 0.0f, 1.0f, 0.0f, 0.5f));
  EXPECT_FALSE(nearSegment(0.0f, 0.51f, -1.0f, 0.0f, 1.0f, 0.0f, 0.5f));
  // The point is 0.3 past the end and the half-width is 0.25: distance is measured to the end
  // point, not to the endless line.
  EXPECT_FALSE(nearSegment(1.3f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.25f));
  EXPECT_TRUE(nearSegment(0.1f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f));
}

TEST(SignPictures, CoverageBlendsBySamples) {
  // Four pixels; the left half (x < 0) covered: whole pixels in the left column.
  SignCanvas c(4);
  ASSERT_EQ(c.pixels.size(), 64u);
  c.cover([](float x, float) { return x < 0.0f; }, SignColour{1.0f, 0.5f, 0.0f});
  EXPECT_EQ(pixel(c, 0, 0)[0], 1.0f);
  EXPECT_EQ(pixel(c, 1, 3)[1], 0.5f);
  EXPECT_EQ(pixel(c, 1, 3)[3], 1.0f);
  EXPECT_EQ(pixel(c, 2, 0)[3], 0.0f);
  // A quarter of the samples of pixel (2, *) at half opacity.
  SignCanvas d(4);
  // Column 2 spans 0 to 0.5, so x < 0.125 takes a quarter of it. Opacity 0.5 makes the weight
  // 0.125, which is also the red, blended up from 0.
  d.cover([](float x, float) { return x < 0.125f; }, SignColour{1.0f, 1.0f, 1.0f}, 0.5f);
  EXPECT_FLOAT_EQ(pixel(d, 2, 1)[3], 0.25f * 0.5f);
  EXPECT_FLOAT_EQ(pixel(d, 2, 1)[0], 0.125f);
  EXPECT_EQ(pixel(d, 3, 1)[3], 0.0f);
}

TEST(SignPictures, FontLoading) {
  SignFont font;
  EXPECT_FALSE(font.load("/nonexistent/font.ttf"));
  EXPECT_FALSE(font.load(scratchFile("empty.ttf", "").string()));
  EXPECT_FALSE(font.load(scratchFile("short.ttf", "ab").string()));
  EXPECT_FALSE(font.load(scratchFile("text.ttf", "this is no font at all").string()));
  EXPECT_FALSE(font.loaded);
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "fonts-open-sans is not installed";
  EXPECT_TRUE(font.load(kFont));
  EXPECT_TRUE(font.loaded);
}

TEST(SignPictures, OnlyTheSpeedKindsUseTheValue) {
  SignFont font;
  // This may fail: with no font even the speed kinds come out equal, which the expectation below
  // allows for.
  font.load(kFont);
  for (const SignKind& kind : signKinds()) {
    SignCanvas a(48), b(48);
    drawSign(a, kind, 30, font);
    drawSign(b, kind, 120, font);
    const bool speed = kind.key == "speed_limit" || kind.key == "end_speed_limit";
    EXPECT_EQ(a.pixels == b.pixels, !(speed && font.loaded)) << kind.key;
  }
}

TEST(SignPictures, LongSpeedTextsShrinkToTheirWidth) {
  SignFont font;
  if (!font.load(kFont)) GTEST_SKIP() << "fonts-open-sans is not installed";
  const int32_t n = 128;
  const SignCanvas two = draw("speed_limit", 30, font, n);
  const SignCanvas many = draw("speed_limit", 1234567, font, n);
  EXPECT_GT(darkColumns(two), 0);
  EXPECT_GT(darkColumns(many), darkColumns(two));
  // At most 1.25 canvas units wide, not cut off at the ring.
  EXPECT_LE(darkColumns(many), int32_t(1.25f * n / 2.0f) + 2);
  // 1.25 of 2 units is 80 of 128 columns, so the two bounds hold the span to 74 to 82: the text is
  // shrunk to fit the width, not much further.
  EXPECT_GE(darkColumns(many), int32_t(1.25f * n / 2.0f) - 6);
}

TEST(SignPictures, TextsAreAbsentWithoutTheFont) {
  SignFont none;
  none.load("/nonexistent/font.ttf");
  SignFont font;
  const bool haveFont = font.load(kFont);
  for (const char* key : {"stop", "parking", "speed_limit"}) {
    const SignCanvas plain = draw(key, 50, none);
    // The shape is there: its centre is opaque.
    EXPECT_EQ(pixel(plain, 32, 32)[3], 1.0f) << key;
    if (haveFont) {
      EXPECT_NE(plain.pixels, draw(key, 50, font).pixels) << key;
    }
  }
  // Drawing text with an unloaded font changes nothing.
  SignCanvas c(32);
  c.drawText(none, "STOP", 0.0f, 0.0f, 0.5f, 1.0f, SignColour{1.0f, 1.0f, 1.0f});
  EXPECT_EQ(c.pixels, std::vector<float>(32 * 32 * 4, 0.0f));
}

TEST(SignPictures, SameGeometryAtEverySize) {
  // A canvas point shows the same colour at any size.
  SignFont none;
  for (const char* key : {"no_entry", "give_way", "one_way", "traffic_light"}) {
    const SignCanvas small = draw(key, 50, none, 32);
    const SignCanvas large = draw(key, 50, none, 256);
    for (float x : {-0.5f, 0.0f, 0.3f})
      for (float y : {-0.45f, 0.05f, 0.7f}) {
        // x = -0.5 reads column 8 of 32 here and column 64 of 256 below, the same canvas point.
        const float* a = pixel(small, int32_t((x + 1) * 16), int32_t((y + 1) * 16));
        const float* b = pixel(large, int32_t((x + 1) * 128), int32_t((y + 1) * 128));
        if (a[3] < 1.0f || b[3] < 1.0f) continue;  // edge pixels blend differently
        EXPECT_NEAR(a[0], b[0], 0.25f) << key << " " << x << " " << y;
        EXPECT_NEAR(a[2], b[2], 0.25f) << key << " " << x << " " << y;
      }
  }
}

TEST(SignPictures, UnknownShapesAndKeys) {
  SignFont none;
  SignKind odd = kindOf("danger");
  odd.shape = 8;
  SignCanvas c(32);
  drawSign(c, odd, 50, none);
  EXPECT_EQ(c.pixels, std::vector<float>(32 * 32 * 4, 0.0f));
  odd.shape = -1;
  drawSign(c, odd, 50, none);
  EXPECT_EQ(c.pixels, std::vector<float>(32 * 32 * 4, 0.0f));

  // An unnamed warning key gets the empty triangle: white inside, no symbol.
  odd = kindOf("danger");
  // The trailing space makes the key match no symbol, while the shape copied from danger still
  // draws the triangle.
  odd.key = "danger ";
  const SignCanvas empty = [&] {
    SignCanvas e(64);
    drawSign(e, odd, 50, none);
    return e;
  }();
  EXPECT_GT(pixel(empty, 32, 32)[2], 0.9f);
  EXPECT_LT(pixel(draw("danger", 50, none), 32, 32)[2], 0.1f);
}
