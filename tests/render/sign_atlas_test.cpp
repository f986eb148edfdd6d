/*
 * Checks the texture atlas of sign pictures, 8 cells a row: 0 to 26 follow the catalogue, 27 to 52
 * are speed cells, and the rest are empty. Two atlases, one drawn with the font and one without,
 * are built on first use and then shared as constants, so tests read them but do not alter them.
 * The helpers turn a cell number and a place in the cell into a byte offset, and the tests compare
 * flat colours or whole cells.
 */
#include "render/sign_atlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "model/catalog.h"
#include "render/test_fonts.h"
#include "support/run_tool.h"

using namespace tarvane;

namespace {

// kCell is also passed to the builder, but kColumns has to match the builder's own layout: 8
// columns of 128 pixels make the width of 1024.
constexpr int32_t kCell = 128;
constexpr int32_t kColumns = 8;

// One build of each atlas for the whole file: drawing takes a while.
const SignAtlas& atlasWithFont() {
  static const SignAtlas atlas = buildSignAtlas(kFont, kCell);
  return atlas;
}
const SignAtlas& atlasWithoutFont() {
  static const SignAtlas atlas = buildSignAtlas("/nonexistent/OpenSans-Bold.ttf", kCell);
  return atlas;
}

struct Rgba {
  int r, g, b, a;
};

// The pixel at canvas point (x, y) of a cell (canvas units, -1..1).
Rgba at(const SignAtlas& atlas, int32_t cell, float x, float y) {
  // For cell 26 at x = 0 this is 2 * 128 + 64 = 320. Both x and y must stay below 1, as 1 already
  // falls in the next cell.
  const int32_t col = (cell % kColumns) * kCell + int32_t((x + 1.0f) / 2.0f * kCell);
  const int32_t row = (cell / kColumns) * kCell + int32_t((y + 1.0f) / 2.0f * kCell);
  const uint8_t* p = &atlas.pixels[(size_t(col) + size_t(row) * size_t(atlas.width)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

int byteOf(float v) { return int(v * 255.0f + 0.5f); }

// Exact bytes are expected, so the sampled point has to lie inside a flat area, away from blended
// edges.
void expectColour(Rgba p, float r, float g, float b, const char* what) {
  EXPECT_EQ(p.r, byteOf(r)) << what;
  EXPECT_EQ(p.g, byteOf(g)) << what;
  EXPECT_EQ(p.b, byteOf(b)) << what;
  EXPECT_EQ(p.a, 255) << what;
}

// Cell ca of atlas a holds the same bytes as cell cb of atlas b.
bool sameCell(const SignAtlas& a, int32_t ca, const SignAtlas& b, int32_t cb) {
  auto rowStart = [](const SignAtlas& atlas, int32_t cell, int32_t row) {
    return atlas.pixels.begin() +
           long((size_t((cell / kColumns) * kCell + row) * size_t(atlas.width) +
                 size_t((cell % kColumns) * kCell)) *
                4);
  };
  // A cell's rows do not follow each other in memory: with a width of 1024 they start 4096 bytes
  // apart, and 512 bytes of each belong to the cell.
  for (int32_t row = 0; row < kCell; ++row)
    if (!std::equal(rowStart(a, ca, row), rowStart(a, ca, row) + kCell * 4, rowStart(b, cb, row)))
      return false;
  return true;
}

bool sameCell(const SignAtlas& atlas, int32_t a, int32_t b) { return sameCell(atlas, a, atlas, b); }

// White pixels of the stop sign inside its red octagon (the text).
int whiteInsideStop(const SignAtlas& atlas) {
  int n = 0;
  for (int32_t row = 0; row < kCell; ++row)
    for (int32_t col = 0; col < kCell; ++col) {
      // Maps the pixel's centre to canvas units, so the middle of column 0 is about -0.992. The
      // stop sign is cell 0, hence no cell offset.
      const float x = 2.0f * (float(col) + 0.5f) / kCell - 1.0f;
      const float y = 2.0f * (float(row) + 0.5f) / kCell - 1.0f;
      if (x * x + y * y > 0.75f * 0.75f) continue;
      const uint8_t* p = &atlas.pixels[(size_t(col) + size_t(row) * size_t(atlas.width)) * 4];
      n += p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
  return n;
}

}  // namespace

TEST(SignAtlas, SizeAndFile) {
  const SignAtlas& atlas = atlasWithFont();
  ASSERT_EQ(atlas.width, 1024);
  ASSERT_EQ(atlas.height, 1024);
  ASSERT_EQ(atlas.pixels.size(), 1024u * 1024u * 4u);
  EXPECT_EQ(buildSignAtlas(kFont, 16).width, 128);
  EXPECT_EQ(buildSignAtlas(kFont, 0).width, 0);

  const std::filesystem::path dir = std::filesystem::current_path() / "test-output" / "render";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "sign-atlas.png").string();
  ASSERT_TRUE(atlas.savePng(path));
  const std::string identify = findTool("identify");
  if (identify.empty()) GTEST_SKIP() << "identify (ImageMagick) is not installed";
  std::string out;
  ASSERT_TRUE(toolSucceeds({identify, "-format", "%w %h %[channels]", path}, &out)) << out;
  EXPECT_EQ(out.substr(0, 9), "1024 1024") << out;
  EXPECT_NE(out.find("rgba"), std::string::npos) << out;
}

TEST(SignAtlas, UnusedCellsAreTransparent) {
  const SignAtlas& atlas = atlasWithFont();
  for (int32_t cell = 53; cell < 64; ++cell)
    for (int32_t row = 0; row < kCell; ++row)
      for (int32_t col = 0; col < kCell; ++col) {
        const size_t i = (size_t((cell % kColumns) * kCell + col) +
                          size_t((cell / kColumns) * kCell + row) * size_t(atlas.width)) *
                         4;
        // The OR is 0 only if all four bytes are. An assert stops at the first bad pixel instead
        // of reporting up to 180224 of them.
        ASSERT_EQ(atlas.pixels[i] | atlas.pixels[i + 1] | atlas.pixels[i + 2] | atlas.pixels[i + 3],
                  0)
            << "cell " << cell;
      }
  // Every used cell has something drawn.
  for (int32_t cell = 0; cell < 53; ++cell) EXPECT_EQ(at(atlas, cell, 0.0f, 0.0f).a, 255) << cell;
}

TEST(SignAtlas, TrafficLightCell) {
  const int32_t cell = signKindIndex("traffic_light");
  ASSERT_EQ(cell, 26);  // column 2, row 3
  const SignAtlas& atlas = atlasWithFont();
  expectColour(at(atlas, cell, 0.0f, -0.85f), 0.06f, 0.06f, 0.07f, "body above the lamps");
  expectColour(at(atlas, cell, 0.3f, 0.3f), 0.06f, 0.06f, 0.07f, "body beside the lamps");
  expectColour(at(atlas, cell, 0.0f, -0.58f), 0.8f, 0.07f, 0.1f, "red");
  expectColour(at(atlas, cell, 0.0f, 0.0f), 0.98f, 0.76f, 0.06f, "yellow");
  expectColour(at(atlas, cell, 0.0f, 0.58f), 0.1f, 0.75f, 0.35f, "green");
  EXPECT_EQ(at(atlas, cell, 0.6f, 0.0f).a, 0) << "transparent beside the body";
}

TEST(SignAtlas, MissingFontDropsOnlyTheTexts) {
  const SignAtlas& with = atlasWithFont();
  const SignAtlas& without = atlasWithoutFont();
  ASSERT_EQ(without.width, 1024);
  expectColour(at(without, 0, 0.0f, 0.7f), 0.8f, 0.07f, 0.1f, "stop octagon");
  expectColour(at(without, 0, 0.0f, 0.0f), 0.8f, 0.07f, 0.1f, "stop centre");
  EXPECT_EQ(whiteInsideStop(without), 0);
  EXPECT_GT(whiteInsideStop(with), 100);
  // Only the cells with texts differ.
  for (int32_t cell = 0; cell < 64; ++cell) {
    const std::string key = cell < 27 ? signKinds()[size_t(cell)].key : "speed cell";
    const bool text = key == "stop" || key == "speed_limit" || key == "end_speed_limit" ||
                      key == "parking" || (cell >= 27 && cell < 53);
    // Works both ways: cells with text must differ, and all others, empty ones included, must
    // match byte for byte.
    EXPECT_EQ(sameCell(with, cell, without, cell), !text) << cell << " " << key;
  }
}

TEST(SignAtlas, SpeedCells) {
  const SignAtlas& atlas = atlasWithFont();
  // K is the first speed limit cell and S the number of speeds, so the end-of-limit cells start at
  // K + S = 40 and stop before 53.
  const int32_t K = 27, S = 13;
  const int32_t limit = signKindIndex("speed_limit");
  // The catalogue cell is the speed cell of 50.
  EXPECT_TRUE(sameCell(atlas, limit, K + 4));
  EXPECT_FALSE(sameCell(atlas, K + 4, K + 5));
  EXPECT_FALSE(sameCell(atlas, K + 4, K + S + 4));
  EXPECT_TRUE(sameCell(atlas, signKindIndex("end_speed_limit"), K + S + 4));
  // Lookups land on the cells drawn for them.
  EXPECT_EQ(signAtlasCell(limit, 55.0f), K + 4);
  // 55 still gets the cell of 50, but 57 gets the next. Speeds beyond the range are held to its
  // ends, 300 to the last of 13 cells and 0 to the first.
  EXPECT_EQ(signAtlasCell(limit, 57.0f), K + 5);
  EXPECT_EQ(signAtlasCell(limit, 300.0f), K + 12);
  EXPECT_EQ(signAtlasCell(limit, 0.0f), K);
  // Kind indices off either end of the catalogue fall back to cell 0.
  EXPECT_EQ(signAtlasCell(-1, 50.0f), 0);
  EXPECT_EQ(signAtlasCell(27, 50.0f), 0);
}
