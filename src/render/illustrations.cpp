/*
 * Turns a variant number into a road network, and networks into pictures. buildSampleNetwork
 * places nodes at fractions of the half extents, joins them with roads of named lane presets and
 * scatters trees. The two render functions choose an area with the proportions of the target,
 * rasterise it and pass the result through coverFitImage. Nothing is kept between calls, and the
 * terrain seed and tree draws depend on the variant alone.
 */
#include "render/illustrations.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/terrain_gen.h"
#include "model/lane_presets.h"
#include "render/map_raster.h"

namespace tarvane {

namespace {

constexpr int32_t kTreeCount = 28;

// A name that matches no preset does not fail: the road silently gets the first preset, so the
// names used below must match the table exactly.
Profile presetNamed(const std::string& name) {
  const std::vector<Profile> presets = builtinLanePresets();
  for (const Profile& p : presets)
    if (p.name == name) return p;
  return presets.front();
}

// The same trees for the same variant: a fixed linear congruential sequence.
struct TreeDraws {
  uint32_t state;
  float next() {
    // Unsigned arithmetic wraps modulo 2^32 by definition. The low 8 bits are dropped because they
    // repeat after short periods; the next 16 give a value from 0 to 1, both ends included.
    state = 1664525u * state + 1013904223u;
    return float((state >> 8) & 0xFFFFu) / 65535.0f;
  }
};

void addRoad(Network& net, uint32_t a, uint32_t b, const char* preset) {
  net.addRoad(a, b, presetNamed(preset));
}

void addRoad(Network& net, uint32_t a, uint32_t b, const char* preset, vec3 through) {
  net.addRoad(a, b, presetNamed(preset));
  // Relies on the road just added being the last in the list.
  net.roads.back().ctrl = {through};
}

// Pastes the picture with its top-left pixel at (x0, y0), clipped to the sheet.
void paste(RgbaImage& sheet, const RgbaImage& picture, int32_t x0, int32_t y0) {
  // Copies four bytes per pixel, alpha included, without blending.
  for (int32_t y = 0; y < picture.height; ++y) {
    const int32_t sy = y0 + y;
    if (sy < 0 || sy >= sheet.height) continue;
    for (int32_t x = 0; x < picture.width; ++x) {
      const int32_t sx = x0 + x;
      if (sx < 0 || sx >= sheet.width) continue;
      std::memcpy(&sheet.pixels[(size_t(sy) * size_t(sheet.width) + size_t(sx)) * 4],
                  &picture.pixels[(size_t(y) * size_t(picture.width) + size_t(x)) * 4], 4);
    }
  }
}

}  // namespace

Network buildSampleNetwork(int32_t variant, float sizeX, float sizeZ) {
  // The second step brings negative variants into range: -1 gives -1 + 4 = 3.
  variant = ((variant % 4) + 4) % 4;
  static const int32_t kPresets[4] = {3, 6, 2, 5};  // Hills, Lakes, Plains, Islands
  Network net;
  net.terrain.originX = -sizeX / 2.0f;
  net.terrain.originZ = -sizeZ / 2.0f;
  net.terrain.resize(sizeX, sizeZ);
  // Origin and size are set first, so the generator gets the finished grid. The seeds for variants
  // 0 to 3 are 1000, 1077, 1154 and 1231.
  generateTerrain(net.terrain, kPresets[variant], variant * 77 + 1000);

  const float hx = sizeX / 2.0f, hz = sizeZ / 2.0f;
  auto node = [&](float x, float z) { return net.addNode(vec3(x, 0.0f, z)); };
  switch (variant) {
    // Nodes at a full hx or hz lie on the edge of the area, so these roads run out of the picture.
    case 0: {
      const uint32_t h = node(0, 0), e = node(hx, 0.1f * hz), w = node(-hx, -0.1f * hz);
      const uint32_t n = node(0.1f * hx, hz), s = node(-0.2f * hx, -hz);
      addRoad(net, w, h, "Avenue 4-lane divided");
      addRoad(net, h, e, "Avenue 4-lane divided");
      addRoad(net, h, n, "2-lane street", vec3(0.45f * hx, 0.0f, 0.45f * hz));
      addRoad(net, h, s, "2-lane street");
      break;
    }
    case 1: {
      const uint32_t a = node(-0.7f * hx, -0.2f * hz), b = node(0.7f * hx, -0.3f * hz);
      const uint32_t k = node(0.2f * hx, 0.75f * hz);
      addRoad(net, a, b, "Country road", vec3(0.0f, 0.0f, -0.85f * hz));
      addRoad(net, b, k, "Country road", vec3(0.8f * hx, 0.0f, 0.5f * hz));
      addRoad(net, k, a, "Country road", vec3(-0.6f * hx, 0.0f, 0.6f * hz));
      const uint32_t d = node(hx, -0.4f * hz);
      addRoad(net, b, d, "Country road");
      break;
    }
    case 2: {
      // Keeps the crossing node of each row, so that the cross street joins the rows at shared
      // nodes.
      uint32_t middle[2] = {0, 0};
      const float rows[2] = {-0.4f * hz, 0.35f * hz};
      for (int r = 0; r < 2; ++r) {
        const uint32_t l = node(-hx, rows[r]), m = node(0.1f * hx, rows[r]), rr = node(hx, rows[r]);
        addRoad(net, l, m, "2-lane street");
        addRoad(net, m, rr, "2-lane street");
        middle[r] = m;
      }
      addRoad(net, middle[0], middle[1], "2-lane street");
      const uint32_t p = node(0.1f * hx, -hz);
      addRoad(net, p, middle[0], "2-lane street");
      const uint32_t q = node(0.1f * hx, hz);
      addRoad(net, middle[1], q, "2-lane street");
      break;
    }
    // Variant 3, the one value left after the modulo.
    default: {
      const uint32_t a = node(-hx, 0.6f * hz), b = node(hx, -0.5f * hz);
      addRoad(net, a, b, "Highway 3+3", vec3(0.0f, 0.0f, 0.1f * hz));
      break;
    }
  }

  TreeDraws draws{uint32_t(variant) + 12345u};
  for (int32_t i = 0; i < kTreeCount; ++i) {
    Prop tree;
    tree.id = net.nextId++;
    tree.model = "tree_default";
    // Two statements fix the order of the draws; as arguments of one call, x and z could be
    // evaluated either way round. Each lies between minus and plus half the extent.
    const float x = draws.next() * sizeX - hx;
    const float z = draws.next() * sizeZ - hz;
    tree.pos = vec3(x, 0.0f, z);
    net.props.push_back(std::move(tree));
  }
  return net;
}

RgbaImage renderMapIllustration(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return {};
  // The depth is fixed at 260 m and the width follows the picture's proportions: 600 x 300 pixels
  // show 520 x 260 m. The size check above keeps the division from meeting a zero height.
  const Network net = buildSampleNetwork(0, float(width) * 260.0f / float(height), 260.0f);
  return coverFitImage(rasterizeMap(net, std::max(width, height)), width, height);
}

RgbaImage renderProjectIllustration(int32_t width, int32_t height) {
  RgbaImage sheet = RgbaImage::filled(width, height, 239, 243, 248);
  if (sheet.pixels.empty()) return sheet;
  const glm::vec3 grid{0.72f, 0.78f, 0.88f};
  const float w = float(width), h = float(height);
  for (int32_t x = 0; x < width; x += 14)
    rasterStrokeSegment(sheet, {float(x), 0.0f}, {float(x), h}, 0.5f, grid, 0.45f);
  for (int32_t y = 0; y < height; y += 14)
    rasterStrokeSegment(sheet, {0.0f, float(y)}, {w, float(y)}, 0.5f, grid, 0.45f);

  // For 400 x 300 pixels the margin is 24 and each place is 176 x 126.
  const float margin = std::min(w, h) * 0.08f;
  const float tw = (w - 2.0f * margin) / 2.0f, th = (h - 2.0f * margin) / 2.0f;
  auto corner = [&](int row, int column) {
    return glm::vec2(float(column) * tw + margin, float(row) * th + margin);
  };
  const int places[3][2] = {{0, 0}, {0, 1}, {1, 0}};
  const int32_t tileW = int32_t(tw), tileH = int32_t(th);
  // A sheet so small that a place truncates to 0 pixels gets no maps; this also keeps th above
  // zero for the division below.
  for (int variant = 0; variant < 3 && tileW > 0 && tileH > 0; ++variant) {
    const Network net = buildSampleNetwork(variant, tw * 200.0f / th, 200.0f);
    const RgbaImage map = rasterizeMap(net, int32_t(std::max(tw, th)));
    const glm::vec2 c = corner(places[variant][0], places[variant][1]);
    paste(sheet, coverFitImage(map, tileW, tileH), int32_t(c.x), int32_t(c.y));
  }
  const glm::vec2 open = corner(1, 1);
  rasterRect(sheet, open + glm::vec2(3.0f), open + glm::vec2(tw - 3.0f, th - 3.0f), kInk, 1.5f,
             true);
  // Drawn after the maps, so the outlines lie on top of their edges.
  for (const auto& place : places) {
    const glm::vec2 c = corner(place[0], place[1]);
    rasterRect(sheet, c, c + glm::vec2(tw, th), kInk, 2.0f, false);
  }
  return sheet;
}

}  // namespace tarvane
