/*
 * Runs the terrain generator on small square grids and checks the heights, the water and the
 * stored height range. Fixed digests pin the exact bits, other tests check what each template
 * promises, such as a single lake level or a river that joins opposite edges, and one recomputes
 * hills from the random draws. In the water grid a number is a surface level and NaN means dry, so
 * comparisons there need care. The hash, the noise functions, the preset texts and the random seed
 * are tested here as well.
 */
#include "geometry/terrain_gen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "support/sha256.h"

using namespace tarvane;

namespace {

// res counts samples, not cells, so a side is (res - 1) * cell long: 65 samples at 2 m from -64
// end at +64.
Terrain makeGrid(int32_t res, float cell, float originX, float originZ) {
  Terrain t;
  t.resX = t.resZ = res;
  t.cell = cell;
  t.originX = originX;
  t.originZ = originZ;
  return t;
}

// Hashes the raw float bytes, heights first and then water, so even a different NaN pattern or the
// sign of a zero changes the digest. An empty water grid adds nothing.
std::string sha256Of(const Terrain& t) {
  Sha256 sha;
  sha.update(t.heights.data(), t.heights.size() * sizeof(float));
  sha.update(t.water.data(), t.water.size() * sizeof(float));
  return sha.hex();
}

// Compares bytes because NaN is unequal to itself, which would make two identical dry grids look
// different. The size test keeps memcmp away from the pointers of empty arrays.
bool sameBits(const SharedSamples& a, const SharedSamples& b) {
  return a.size() == b.size() &&
         (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// The levels present in the water grid, NaN (dry) left out.
std::vector<float> distinctLevels(const Terrain& t) {
  std::vector<float> levels;
  for (size_t i = 0; i < t.water.size(); ++i)
    if (!std::isnan(t.water[i])) levels.push_back(t.water[i]);
  // NaN has to be gone before this, as it breaks the ordering std::sort requires. unique only
  // removes adjacent repeats, so it needs the sorted order.
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  return levels;
}

}  // namespace

TEST(Sha256, KnownDigests) {
  Sha256 empty;
  EXPECT_EQ(empty.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Sha256 abc;
  abc.update("abc", 3);
  EXPECT_EQ(abc.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Two blocks of padding.
  const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  Sha256 two;
  // The text has 56 bytes. The end marker and the 8-byte length no longer fit into the first
  // 64-byte block, so the digest needs a second one.
  two.update(text.data(), text.size());
  EXPECT_EQ(two.hex(), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// The generator is pinned bit for bit: these digests of the height bytes
// followed by the water bytes must not change between builds or machines.
TEST(TerrainGen, PinnedDigests) {
  struct Case {
    int32_t preset, seed;
    const char* digest;
  };
  const Case cases[] = {
      {4, 1234, "ce237cfc53df55974765fdc12419a193d7800edcacf2db959d768eccb0397cd8"},
      {6, 7, "345c9866f4a6756de6816b02130a8f2e249c524b1ba16cec47b5a668058c7243"},
      {7, 42, "5454ed8e0996c893ebf48f85ff0f689de1ea13843d28ef5aa4c3bf032e6060e1"},
  };
  for (const Case& c : cases) {
    // Resolution, cell size and origin all feed the result, so the digests hold for exactly this
    // grid.
    Terrain t = makeGrid(65, 2.0f, -64.0f, -64.0f);
    generateTerrain(t, c.preset, c.seed);
    EXPECT_EQ(sha256Of(t), c.digest) << "template " << c.preset << " seed " << c.seed;
  }
}

TEST(TerrainGen, SameInputsGiveTheSameBits) {
  // Runs from one below the first template to one past the last, so unknown numbers must be
  // repeatable too.
  for (int32_t preset = -1; preset <= kTerrainPresetCount; ++preset) {
    Terrain a = makeGrid(65, 2.0f, -64.0f, -64.0f);
    generateTerrain(a, preset, 2024);
    // The second run starts from other content, which must not leak through.
    Terrain b = makeGrid(65, 2.0f, -64.0f, -64.0f);
    // Template 5 leaves both heights and water behind, so leftovers in either array would show.
    generateTerrain(b, 5, 99);
    Terrain shared = b;  // a copy still holding the old arrays
    generateTerrain(b, preset, 2024);
    EXPECT_TRUE(sameBits(a.heights, b.heights)) << preset;
    EXPECT_TRUE(sameBits(a.water, b.water)) << preset;
    EXPECT_EQ(a.minHeight, b.minHeight) << preset;
    EXPECT_EQ(a.maxHeight, b.maxHeight) << preset;
    // Regenerating b must give it arrays of its own or detach it from the copy; even a template
    // that drops the water may not empty the grid held by the copy.
    EXPECT_EQ(shared.water.size(), 65u * 65u) << "the copy keeps its islands";
  }
}

TEST(TerrainGen, NoiseFollowsPlanPosition) {
  for (int32_t preset = 2; preset < kTerrainPresetCount; ++preset) {
    Terrain a = makeGrid(33, 2.0f, -32.0f, -32.0f);
    // Starts 10 m further along x. Noise read by sample index instead of position would give the
    // same heights for both grids.
    Terrain moved = makeGrid(33, 2.0f, -22.0f, -32.0f);
    generateTerrain(a, preset, 5);
    generateTerrain(moved, preset, 5);
    EXPECT_FALSE(sameBits(a.heights, moved.heights)) << preset;
  }
  // Templates without a whole-map step give the same ground at the same place:
  // a grid moved one cell along x reads the neighbouring column.
  for (int32_t preset : {2, 3, 4, 5}) {
    Terrain a = makeGrid(33, 2.0f, -32.0f, -32.0f);
    // One cell is 2 m, so column x here lies where column x + 1 of the first grid lies. All these
    // positions are whole numbers that float holds exactly, so the heights can be compared for
    // equality.
    Terrain moved = makeGrid(33, 2.0f, -30.0f, -32.0f);
    generateTerrain(a, preset, 5);
    generateTerrain(moved, preset, 5);
    int mismatches = 0;
    for (int z = 0; z < 33; ++z)
      for (int x = 0; x + 1 < 33; ++x)
        mismatches += moved.heights[z * 33 + x] != a.heights[z * 33 + x + 1];
    EXPECT_EQ(mismatches, 0) << preset;
  }
}

TEST(TerrainGen, FlatAndUnknownTemplates) {
  Terrain t = makeGrid(17, 2.0f, 0.0f, 0.0f);
  generateTerrain(t, 1, 3);
  // Makes sure there is water to remove; otherwise the checks after the next call would prove
  // nothing.
  ASSERT_FALSE(t.water.empty());
  generateTerrain(t, 0, 3);
  // Template 0 drops the height array altogether, while the unknown numbers below get a full array
  // of zeros.
  EXPECT_TRUE(t.heights.empty());
  EXPECT_TRUE(t.water.empty());
  EXPECT_EQ(t.minHeight, 0.0f);
  EXPECT_EQ(t.maxHeight, 0.0f);

  for (int32_t preset : {8, -1, 100}) {
    // Refills the grid in each round, so the zeros must come from the call that follows.
    generateTerrain(t, 1, 3);
    generateTerrain(t, preset, 3);
    ASSERT_EQ(t.heights.size(), 17u * 17u) << preset;
    EXPECT_TRUE(std::all_of(t.heights.data(), t.heights.data() + t.heights.size(), [](float h) {
      return h == 0.0f;
    })) << preset;
    EXPECT_TRUE(t.water.empty()) << preset;
    EXPECT_EQ(t.maxHeight, 0.0f) << preset;
  }
}

TEST(TerrainGen, EmptyGridsDoNotFail) {
  for (int32_t preset = 0; preset < kTerrainPresetCount; ++preset) {
    // With 0 or 1 samples a side there is no cell and no extent to divide by; 2 is the smallest
    // grid with a cell.
    for (int32_t res : {0, 1, 2}) {
      Terrain t = makeGrid(res, 2.0f, 0.0f, 0.0f);
      generateTerrain(t, preset, 11);
      EXPECT_EQ(t.heights.size(), preset == 0 ? 0u : static_cast<size_t>(res * res));
    }
  }
}

TEST(TerrainGen, WaterTemplateIsOneSea) {
  for (int32_t seed : {1, 77, -5}) {
    Terrain t = makeGrid(65, 2.0f, -64.0f, -64.0f);
    generateTerrain(t, 1, seed);
    ASSERT_EQ(t.water.size(), t.heights.size());
    for (size_t i = 0; i < t.water.size(); ++i) {
      ASSERT_EQ(t.water[i], 0.0f) << "seed " << seed << " sample " << i;
      ASSERT_LT(t.heights[i], 0.0f);
    }
    EXPECT_LT(t.minHeight, -2.0f);
    // The samples are all below 0, so the stored range is wider than the heights: it reaches up to
    // 0.
    EXPECT_EQ(t.maxHeight, 0.0f);
  }
}

TEST(TerrainGen, LakesFillTheLowestGroundToOneLevel) {
  for (int32_t seed : {3, 10, 2024, -77}) {
    Terrain t = makeGrid(65, 2.0f, -64.0f, -64.0f);
    generateTerrain(t, 6, seed);
    const std::vector<float> levels = distinctLevels(t);
    ASSERT_EQ(levels.size(), 1u) << seed;
    const float level = levels[0];
    const int n = 65 * 65;
    int below = 0, atOrBelow = 0;
    for (int i = 0; i < n; ++i) {
      // Two counts because samples may lie exactly at the level: at least 10 % must be at or below
      // it and at most 22 % strictly below. Of 4225 samples that is 422 and 929.
      below += t.heights[i] < level;
      atOrBelow += t.heights[i] <= level;
    }
    EXPECT_GE(atOrBelow, static_cast<int>(0.10 * n)) << seed;
    EXPECT_LE(below, static_cast<int>(0.22 * n)) << seed;
    // Wet exactly where the 3 x 3 block reaches below the level: one sample past the shore.
    for (int z = 0; z < 65; ++z) {
      for (int x = 0; x < 65; ++x) {
        bool reaches = false;
        // The block is clipped at the border, so a corner sample looks at 2 x 2 samples only.
        for (int bz = std::max(z - 1, 0); bz <= std::min(z + 1, 64); ++bz)
          for (int bx = std::max(x - 1, 0); bx <= std::min(x + 1, 64); ++bx)
            reaches |= t.heights[bz * 65 + bx] < level;
        ASSERT_EQ(!std::isnan(t.water[z * 65 + x]), reaches) << seed << " at " << x << "," << z;
      }
    }
  }
}

// The river enters at one edge and leaves at the opposite one, its course
// kept between 8 % and 92 % of the map across.
TEST(TerrainGen, RiverCrossesTheMap) {
  const int res = 129;
  // 128 cells of 8 m make 1024 m, centred on the origin.
  const float cell = 8.0f, origin = -512.0f, extent = (res - 1) * cell;
  for (int32_t seed : {1, 2, 3, 4, 5, 6}) {
    Terrain t = makeGrid(res, cell, origin, origin);
    generateTerrain(t, 7, seed);
    ASSERT_FALSE(t.water.empty()) << seed;
    auto wet = [&](int x, int z) { return !std::isnan(t.water[z * res + x]); };

    bool westEast = false, northSouth = false;
    for (int i = 0; i < res; ++i) {
      westEast |= wet(0, i);
      northSouth |= wet(i, 0);
    }
    // Water on the x = 0 edge means a river running along x, on the z = 0 edge one along z. With
    // both or neither, the axis used below would be undefined.
    ASSERT_NE(westEast, northSouth) << seed << ": the river starts on exactly one edge";
    // Sample (a, b) with a along the river and b across it.
    auto wetAt = [&](int a, int b) { return westEast ? wet(a, b) : wet(b, a); };

    // Water reaches at most half the widest river (11 m) plus a cell past the course.
    const float margin = 11.0f + cell;
    for (int a = 0; a < res; ++a) {
      for (int b = 0; b < res; ++b) {
        if (!wetAt(a, b)) continue;
        // Measured from the map's edge, not in world coordinates. The margin is 19 m, so water may
        // lie between 62.92 and 961.08 m, which is b from 8 to 120.
        const float across = b * cell;
        ASSERT_GE(across, 0.08f * extent - margin) << seed;
        ASSERT_LE(across, 0.92f * extent + margin) << seed;
      }
    }

    // The water is one connected band from the first edge to the opposite edge.
    std::vector<char> seen(res * res, 0);
    // A breadth-first flood fill that starts from all wet samples of the first edge at once.
    // Samples are marked when they are queued, so none is queued twice.
    std::deque<std::pair<int, int>> open;
    for (int b = 0; b < res; ++b)
      if (wetAt(0, b)) {
        open.push_back({0, b});
        seen[b] = 1;
      }
    bool reached = false;
    while (!open.empty()) {
      auto [a, b] = open.front();
      open.pop_front();
      reached |= a == res - 1;
      // Only the four direct neighbours count, so water that touches just at a corner is not
      // connected.
      const int step[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (auto& s : step) {
        const int na = a + s[0], nb = b + s[1];
        // The range checks must come first: they stop the evaluation before seen and the water
        // grid are indexed outside the map.
        if (na < 0 || nb < 0 || na >= res || nb >= res || seen[na * res + nb] || !wetAt(na, nb))
          continue;
        seen[na * res + nb] = 1;
        open.push_back({na, nb});
      }
    }
    EXPECT_TRUE(reached) << seed;
  }
}

// The hills of one sample, derived step by step from the seed's draws.
TEST(TerrainGen, HillsFollowTheDrawOrder) {
  const int32_t seed = 99;
  // Different origins for x and z make swapped axes visible.
  Terrain t = makeGrid(9, 3.0f, 100.0f, -50.0f);
  generateTerrain(t, 3, seed);

  std::mt19937 engine(static_cast<uint32_t>(seed));
  // The top 24 bits fit a float exactly, giving steps of 2^-24 from 0 up to but not including 1.
  // The standard distributions could differ between libraries.
  auto unit = [&] { return static_cast<float>(engine() >> 8) * 0x1p-24f; };
  // Each call advances the engine, so the order of these five lines is part of the result: the z
  // offset is drawn before the x offset.
  const float offZ = unit() * 10000.0f - 5000.0f;
  const float offX = unit() * 10000.0f - 5000.0f;
  const float warp = unit() * 0.59999996f + 0.3f;
  const float amp = unit() * 16.0f + 14.0f;
  const float scale = unit() * 160.0f + 160.0f;
  const uint32_t s = static_cast<uint32_t>(seed);
  for (auto [x, z] : {std::pair{0, 0}, std::pair{5, 2}, std::pair{8, 8}}) {
    const float px = (100.0f + x * 3.0f + offX) / scale;
    const float pz = (-50.0f + z * 3.0f + offZ) / scale;
    // Two noise fields with seeds of their own bend the position before the main lookup: b shifts
    // x and a shifts z.
    const float a = fractalNoise(vec2(px - 8.3f, pz + 1.9f), s + 23, 3, 0.5f);
    const float b = fractalNoise(vec2(px + 3.1f, pz + 7.7f), s + 11, 3, 0.5f);
    const float w = fractalNoise(vec2(px + warp * b, pz + warp * a), s, 5, 0.5f);
    // Moves the noise from about -1..1 to 0..1. The squaring below then flattens low ground more
    // than the tops.
    const float base = 0.5f + 0.5f * w;
    // Exact equality, so the grouping of the product matters: float multiplication may round
    // differently in another order. An amplitude of 20 with base 0.5 gives 20 * 0.25 * 1.4 = 7.
    EXPECT_EQ(t.heights[z * 9 + x], amp * (base * base) * 1.4f) << x << "," << z;
  }
}

TEST(TerrainGen, PresetTexts) {
  const char* names[] = {"Flat",      "Water",   "Plains", "Hills",
                         "Mountains", "Islands", "Lakes",  "River valley"};
  const char* descriptions[] = {
      "A level plane at height 0.",
      "Open water: a sea covering the whole map over an uneven sea floor.",
      "Mostly level land with gentle, low undulations.",
      "Rolling hills, 10-30 m high, with softly rounded tops.",
      "Ridged mountains up to ~150 m with valleys and foothills.",
      "Land masses and islands rising out of the sea.",
      "Rolling land with several lakes filling the lowest ground.",
      "Hills with a winding river carved across the map.",
  };
  for (int32_t i = 0; i < kTerrainPresetCount; ++i) {
    EXPECT_STREQ(terrainPresetName(i), names[i]);
    EXPECT_STREQ(terrainPresetDescription(i), descriptions[i]);
  }
  // Numbers out of range take the text of the nearest end, unlike generateTerrain, which answers
  // them with level ground.
  EXPECT_STREQ(terrainPresetName(-3), "Flat");
  EXPECT_STREQ(terrainPresetName(-1), "Flat");
  EXPECT_STREQ(terrainPresetName(9), "River valley");
  EXPECT_STREQ(terrainPresetName(12), "River valley");
  EXPECT_STREQ(terrainPresetDescription(-3), descriptions[0]);
  EXPECT_STREQ(terrainPresetDescription(12), descriptions[7]);
}

TEST(TerrainNoise, LatticeRangeAndOctaves) {
  for (uint32_t seed : {0u, 7u, 0xFFFFFFFFu}) {
    // Gradient noise is zero at whole coordinates whatever the seed, because the offset to the
    // lattice point is zero there.
    EXPECT_EQ(gradientNoise(vec2(3.0f, -4.0f), seed), 0.0f);
    EXPECT_EQ(gradientNoise(vec2(0.0f, 0.0f), seed), 0.0f);
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < 4000; ++i) {
      // Uneven steps move the samples through many lattice cells and to both sides of zero.
      const vec2 p(i * 0.137f - 200.0f, i * 0.291f - 517.3f);
      const float g = gradientNoise(p, seed);
      lo = std::min(lo, g);
      hi = std::max(hi, g);
      ASSERT_EQ(fractalNoise(p, seed, 1, 0.5f), g) << "one octave is the gradient noise";
      ASSERT_LE(std::abs(fractalNoise(p, seed, 5, 0.5f)), 1.01f);
    }
    EXPECT_GE(lo, -1.01f);
    EXPECT_LE(hi, 1.01f);
    // The range must also be used: a function that returned only zeros would pass the upper
    // bounds.
    EXPECT_LT(lo, -0.3f);
    EXPECT_GT(hi, 0.3f);
  }
  EXPECT_NE(gradientNoise(vec2(0.5f, 0.5f), 1), gradientNoise(vec2(0.5f, 0.5f), 2));
  // No octaves means nothing to add up, and the result must be 0 rather than NaN.
  EXPECT_EQ(fractalNoise(vec2(0.5f, 0.5f), 1, 0, 0.5f), 0.0f);
  // Points far beyond int range still give a number.
  EXPECT_FALSE(std::isnan(gradientNoise(vec2(3e12f, -3e12f), 1)));
}

TEST(TerrainGen, RandomSeedsVary) {
  std::vector<int32_t> seeds;
  for (int i = 0; i < 4; ++i) seeds.push_back(randomSeed());
  std::sort(seeds.begin(), seeds.end());
  // Counts the distinct values; two different seeds among the four are enough, so a chance repeat
  // does not fail the test.
  EXPECT_GT(std::unique(seeds.begin(), seeds.end()) - seeds.begin(), 1);
}
