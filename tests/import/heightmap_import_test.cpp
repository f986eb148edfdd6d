/*
 * Checks importHeightmap, which stretches a PNG or RAW heightmap over the terrain grid of a
 * network and can set nodes and road control points on the new ground. The helpers build a flat
 * map at 7 m and write small files into a temporary folder, and the tests then compare the heights
 * after the import with values worked out by hand. Failed imports must leave the map as it was.
 * The last test sends a terrain through exportHeightmap and back, so the two sides must agree on
 * sample order, byte order and range.
 */
#include "import/heightmap_import.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cmath>
#include <string>
#include <vector>

#include "export/heightmap.h"
#include "import/underlay_fixtures.h"
#include "model/network.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A small map: 5 x 4 samples 10 m apart, every sample at 7 m.
Network heightmapMap(int32_t resX = 5, int32_t resZ = 4) {
  Network net;
  net.terrain.resX = resX;
  net.terrain.resZ = resZ;
  net.terrain.cell = 10.0f;
  net.terrain.originX = 0.0f;
  net.terrain.originZ = 0.0f;
  // The grid size is set before the heights are asked for, because the fill writes resX * resZ
  // floats through this pointer.
  float* h = net.terrain.mutableHeights();
  std::fill(h, h + resX * resZ, 7.0f);
  net.terrain.updateHeightRange();
  return net;
}

// Samples lie row by row, so sample (x, z) is at z * resX + x. In the 5 x 4 map, 4 ends the first
// row, 15 starts the last and 19 ends it.
std::vector<float> heightmapTerrain(const Network& net) {
  const float* h = net.terrain.heights.data();
  return std::vector<float>(h, h + size_t(net.terrain.resX) * size_t(net.terrain.resZ));
}

// Writes each sample low byte first, so 0x1234 becomes 34 12. The format has no header, so the
// importer must work out the side from the file's length. With oddByte, one stray byte follows the
// last whole sample.
std::string heightmapRaw(const TempFolder& t, const std::string& name,
                         std::vector<uint16_t> samples, bool oddByte = false) {
  std::vector<uint8_t> bytes;
  for (uint16_t s : samples) {
    bytes.push_back(uint8_t(s));
    bytes.push_back(uint8_t(s >> 8));
  }
  if (oddByte) bytes.push_back(0xee);
  writeUnderlayBytes(t / name, bytes);
  return t / name;
}

// The values run row by row with channels bytes per pixel, so v must hold w * h * channels of
// them.
std::string heightmapGrey8(const TempFolder& t, const std::string& name, int w, int h,
                           std::vector<uint8_t> v, int channels = 1) {
  const std::string path = t / name;
  stbi_write_png(path.c_str(), w, h, channels, v.data(), w * channels);
  return path;
}

}  // namespace

TEST(HeightmapImport, StretchesOverTheGrid) {
  TempFolder t;
  HeightmapImportOptions options;  // 0 .. 100 m
  // 2 x 2 corners onto 5 x 4 samples: a bilinear ramp, corners exact.
  Network net = heightmapMap();
  ASSERT_TRUE(importHeightmap(net, heightmapRaw(t, "corners.r16", {0, 65535, 65535, 0}), options));
  const std::vector<float> h = heightmapTerrain(net);
  EXPECT_FLOAT_EQ(h[0], 0.0f);
  EXPECT_FLOAT_EQ(h[4], 100.0f);
  EXPECT_FLOAT_EQ(h[15], 100.0f);
  EXPECT_FLOAT_EQ(h[19], 0.0f);
  // Sample 2 of 0 to 4 lies halfway along the first row, between 0 and 100.
  EXPECT_NEAR(h[2], 50.0f, 1e-4f);
  // Sample (1, 1) lies 1/4 along and 1/3 down: 25 on the upper edge and 75 on the lower blend to
  // 25 * 2/3 + 75 / 3 = 41.67.
  EXPECT_NEAR(h[1 * 5 + 1], 0.25f * (1 - 1 / 3.0f) * 100 + (1 - 0.25f) / 3.0f * 100, 1e-3f);

  // 513 x 513 samples onto 513 x 513: one to one.
  Network big = heightmapMap(513, 513);
  std::vector<uint16_t> samples(513 * 513);
  // The cast wraps at 65536, so sample 1771 is 65527 and the next is 28. Such jumps expose any
  // blending between neighbours, which a one to one import must not do.
  for (size_t k = 0; k < samples.size(); ++k) samples[k] = uint16_t(k * 37);
  HeightmapImportRange range;
  ASSERT_TRUE(importHeightmap(big, heightmapRaw(t, "grid.raw", samples), options, nullptr, &range));
  const std::vector<float> g = heightmapTerrain(big);
  float lo = INFINITY, hi = -INFINITY;
  for (size_t k = 0; k < samples.size(); ++k) {
    ASSERT_FLOAT_EQ(g[k], float(samples[k]) / 65535.0f * 100.0f) << k;
    lo = std::min(lo, g[k]);
    hi = std::max(hi, g[k]);
  }
  // The reported range is that of the heights placed on the grid, not the 0 to 100 m of the
  // options.
  EXPECT_EQ(range.lowest, lo);
  EXPECT_EQ(range.highest, hi);
}

TEST(HeightmapImport, FilesAndTheirFaults) {
  TempFolder t;
  std::vector<uint16_t> png16 = {0, 65535, 65535, 0};
  std::string encoded;
  ASSERT_TRUE(encodePng16(2, 2, png16, encoded));
  t.file("sixteen.png", encoded);
  const struct {
    const char* name;
    std::string path;
    // A text ending in a colon and a space is matched as a prefix only, since the rest of that
    // message is not fixed here.
    std::string error;  // empty: imported, corners 0 and 100
  } cases[] = {
      {"16-bit PNG", t / "sixteen.png", ""},
      {"8-bit PNG", heightmapGrey8(t, "eight.png", 2, 2, {0, 255, 255, 0}), ""},
      {"RGB PNG as grey",
       heightmapGrey8(t, "rgb.png", 2, 2, {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}, 3), ""},
      {"odd RAW byte ignored", heightmapRaw(t, "odd.r16", {0, 65535, 65535, 0}, true), ""},
      {"RAW of 3 samples", heightmapRaw(t, "three.r16", {1, 2, 3}),
       "a RAW heightmap must be square, 16-bit little-endian"},
      {"RAW of 1 sample", heightmapRaw(t, "one.raw", {1}),
       "a RAW heightmap must be square, 16-bit little-endian"},
      {"no RAW file", t / "gone.r16",
       "cannot read " + t / "gone.r16" + ": No such file or directory"},
      {"upper-case extension is no RAW", heightmapRaw(t, "terrain.R16", {0, 65535, 65535, 0}),
       "cannot read image: "},
      {"1 x 5 image", heightmapGrey8(t, "thin.png", 1, 5, {1, 2, 3, 4, 5}),
       "a heightmap image must be at least 2 x 2 pixels"},
      {"5 x 1 image", heightmapGrey8(t, "flat.png", 5, 1, {1, 2, 3, 4, 5}),
       "a heightmap image must be at least 2 x 2 pixels"},
      {"no image file", t / "gone.png",
       "cannot read " + t / "gone.png" + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    Network net = heightmapMap();
    net.nodes.push_back(Node{});
    // The node starts off the ground at -3, so it shows both outcomes: a good import moves it, a
    // failed one must not.
    net.nodes.back().pos = vec3(20.0f, -3.0f, 10.0f);
    std::string error;
    const bool ok = importHeightmap(net, c.path, HeightmapImportOptions{}, &error);
    EXPECT_EQ(ok, c.error.empty()) << c.name << ": " << error;
    const std::vector<float> h = heightmapTerrain(net);
    if (ok) {
      EXPECT_FLOAT_EQ(h[0], 0.0f) << c.name;
      EXPECT_FLOAT_EQ(h[4], 100.0f) << c.name;
      EXPECT_FLOAT_EQ(h[19], 0.0f) << c.name;
      // The node stands over sample (2, 1), where the ramp is 50 m, so it ends at 50.05.
      EXPECT_NEAR(net.nodes[0].pos.y, net.terrain.heightAt(20.0f, 10.0f) + 0.05f, 1e-4f);
      continue;
    }
    if (c.error.ends_with(": "))
      EXPECT_TRUE(error.starts_with(c.error) && error.size() > c.error.size()) << error;
    else
      EXPECT_EQ(error, c.error) << c.name;
    // A refused file leaves all 20 samples at their starting height.
    EXPECT_EQ(h, std::vector<float>(20, 7.0f)) << c.name;
    EXPECT_EQ(net.nodes[0].pos.y, -3.0f);
  }
}

TEST(HeightmapImport, SidecarRangeAndRoads) {
  TempFolder t;
  const std::string raw = heightmapRaw(t, "hm.r16", {0, 65535, 65535, 0});
  const struct {
    const char* name;
    std::string sidecar;  // empty: none
    bool useSidecar;
    bool placeRoads;
    // The heights expected for samples 0 and 65535. A sidecar can replace one end alone: with only
    // a maximum of 310, the minimum stays at the option's 5.
    float lo, hi;
  } cases[] = {
      {"sidecar on", R"({"minHeight": -20.5, "maxHeight": 310, "other": "x"})", true, true, -20.5f,
       310},
      {"sidecar off", R"({"minHeight": -20.5, "maxHeight": 310})", false, true, 5, 50},
      {"only the maximum", R"({"maxHeight": 310})", true, true, 5, 310},
      {"text at minHeight stops the reading", R"({"minHeight": "low", "maxHeight": 310})", true,
       true, 5, 50},
      {"broken JSON", R"({"minHeight": -20.5, )", true, true, 5, 50},
      {"not an object", "[1, 2]", true, true, 5, 50},
      {"no sidecar", "", true, false, 5, 50},
  };
  for (const auto& c : cases) {
    // The cases share one RAW file and so one sidecar name; without this, the last case would read
    // the sidecar of the one before it.
    std::filesystem::remove(t / "hm.json");
    if (!c.sidecar.empty()) t.file("hm.json", c.sidecar);
    Network net = heightmapMap();
    Node n;
    // This node and the road point below stand over the two corners holding 65535, so with a
    // maximum of 310 both end at 310.05.
    n.pos = vec3(40.0f, -9.0f, 0.0f);
    net.nodes.push_back(n);
    Road r;
    r.ctrl = {vec3(0.0f, -9.0f, 30.0f)};
    net.roads.push_back(r);
    HeightmapImportOptions options;
    // Differs from the default 0 to 100, so a fallback to these options can be told from one to
    // the defaults.
    options.minHeight = 5.0f;
    options.maxHeight = 50.0f;
    options.useSidecarRange = c.useSidecar;
    options.placeRoads = c.placeRoads;
    ASSERT_TRUE(importHeightmap(net, raw, options)) << c.name;
    const std::vector<float> h = heightmapTerrain(net);
    EXPECT_FLOAT_EQ(h[0], c.lo) << c.name;
    EXPECT_FLOAT_EQ(h[4], c.hi) << c.name;
    const Terrain& g = net.terrain;
    EXPECT_FLOAT_EQ(net.nodes[0].pos.y, c.placeRoads ? g.heightAt(40.0f, 0.0f) + 0.05f : -9.0f)
        << c.name;
    EXPECT_FLOAT_EQ(net.roads[0].ctrl[0].y, c.placeRoads ? g.heightAt(0.0f, 30.0f) + 0.05f : -9.0f)
        << c.name;
  }
}

TEST(HeightmapImport, ExportReadsBackWithinOneStep) {
  TempFolder t;
  // Square: the RAW file names no size of its own.
  Network source = heightmapMap(33, 33);
  float* h = source.terrain.mutableHeights();
  // Heights run from -12 to 461.6 m. The import below uses default options of 0 to 100 m, so they
  // return only if the range written by the export is picked up.
  for (int k = 0; k < 33 * 33; ++k) h[k] = -12.0f + float(k % 33) * 3.7f + float(k / 33) * 11.1f;
  source.terrain.updateHeightRange();
  ASSERT_TRUE(exportHeightmap(source.terrain, t / "out.png"));
  // One 16-bit step, here 473.6 / 65535 or about 7 mm. The 1 % added to it below leaves room for
  // float rounding.
  const float step = (source.terrain.maxHeight - source.terrain.minHeight) / 65535.0f;
  for (const char* file : {"out.png", "out.r16"}) {
    Network target = heightmapMap(33, 33);
    ASSERT_TRUE(importHeightmap(target, t / file, HeightmapImportOptions{})) << file;
    const std::vector<float> back = heightmapTerrain(target);
    for (int k = 0; k < 33 * 33; ++k) ASSERT_NEAR(back[k], h[k], step * 1.01f) << file << " " << k;
  }
}
