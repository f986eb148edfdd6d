/*
 * Draws line-style plan pictures of one map, and composes the maps of a project onto one sheet. A
 * map is painted in a fixed order, since later layers cover earlier ones: paper, water and
 * contours, roads, props, frame. A project is fitted into a scaled sheet with a metric grid; each
 * map is then rasterized upright at about its final size, and its pixels are looked up through the
 * inverse of its offset and turn. Pictures are shared between entries of the same network and
 * freed after the last of them.
 */
#include "render/map_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <map>
#include <utility>
#include <vector>

#include "files/project.h"
#include "model/network.h"

namespace tarvane {

namespace {

// Serves both the grid of project sheets and the minor contour lines of maps.
const glm::vec3 kGridLine{0.72f, 0.78f, 0.88f};
const glm::vec3 kMajorContour{0.55f, 0.63f, 0.78f};
const glm::vec3 kShore{0.45f, 0.62f, 0.85f};
const glm::vec3 kWater{0.84f, 0.92f, 1.0f};
const glm::vec3 kRoadSurface{1.0f, 1.0f, 1.0f};
const glm::vec3 kCarriageway{0.93f, 0.95f, 0.98f};

// A circle of a radius in the millions of pixels (a tiny map at a huge
// size) still needs no more segments than this to look round.
constexpr int32_t kMaxCircleSegments = 1 << 16;

// A picture side for an extent already in pixels: at least 8, and never
// above the wanted size (or 8), whatever rounding or a broken extent gives.
int32_t pictureSide(float pixels, int32_t size) {
  if (!(pixels >= 8.0f)) return 8;
  return int32_t(std::min<long>(std::lround(pixels), std::max(size, 8)));
}

// Rounds to nearest, unlike fillImage, and makes the pixel opaque: black at a = 0.5 over white
// gives 128.
void blend(uint8_t* px, glm::vec3 colour, float a) {
  for (int c = 0; c < 3; ++c) {
    const float v =
        std::floor(255.0f * (float(px[c]) / 255.0f * (1.0f - a) + colour[c] * a) + 0.5f);
    px[c] = uint8_t(std::clamp(v, 0.0f, 255.0f));
  }
  px[3] = 255;
}

// The map's plan frame: scale, picture size and origin.
struct PlanFrame {
  float scale = 1.0f;  // pixels per metre
  int32_t width = 8;
  int32_t height = 8;
  float originX = 0.0f;
  float originZ = 0.0f;

  // The result is in continuous pixels, not a pixel index: with origin (-50, -50) and scale 2, the
  // point (0, 25) lands at (100, 150). It may lie outside the picture.
  glm::vec2 toPicture(float x, float z) const {
    return {(x - originX) * scale, (z - originZ) * scale};
  }
};

// One scale serves both axes, so the shape of the map is kept unless the shorter side is raised to
// 8 pixels.
PlanFrame planFrame(const Terrain& terrain, int32_t size) {
  PlanFrame f;
  const float w = terrain.cell * float(terrain.resX - 1);
  const float d = terrain.cell * float(terrain.resZ - 1);
  f.scale = float(size) / std::max(w, d);
  f.width = pictureSide(w * f.scale, size);
  f.height = pictureSide(d * f.scale, size);
  f.originX = terrain.originX;
  f.originZ = terrain.originZ;
  return f;
}

void strokePolyline(RgbaImage& image, const std::vector<glm::vec2>& points, float halfWidth,
                    glm::vec3 colour) {
  for (size_t i = 1; i < points.size(); ++i)
    rasterStrokeSegment(image, points[i - 1], points[i], halfWidth, colour, 1.0f);
}

void drawTerrain(RgbaImage& image, const Terrain& terrain, const PlanFrame& f) {
  float range = terrain.maxHeight - terrain.minHeight;
  if (range < 0.01f) range = 0.01f;
  // The contour step doubles until at most 24 steps cover the height range. A range of 100 goes
  // through 1, 2 and 4 to 8, so the major lines are 40 apart; a range of 24 or less keeps the step
  // at 1.
  float minor = 1.0f;
  if (range > 24.0f)
    while (range / minor > 24.0f) minor *= 2.0f;
  const float major = 5.0f * minor;

  const size_t w = size_t(f.width), h = size_t(f.height);
  // The whole picture is sampled before painting because contours and shores compare a pixel with
  // its right and lower neighbours.
  std::vector<float> height(w * h), water(w * h);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const float px = f.originX + (float(x) + 0.5f) / f.scale;
      const float pz = f.originZ + (float(y) + 0.5f) / f.scale;
      height[y * w + x] = terrain.heightAt(px, pz);
      water[y * w + x] = terrain.waterAt(px, pz);
    }
  // NaN water counts as dry.
  auto wet = [&](size_t i) { return !std::isnan(water[i]) && water[i] > height[i]; };
  const bool hasHeights = !terrain.heights.empty();

  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const size_t i = y * w + x;
      uint8_t* px = &image.pixels[i * 4];
      if (wet(i)) blend(px, kWater, 1.0f);
      // The last column and row lack a neighbour to compare with, so they get the water fill but
      // no lines.
      if (x + 1 >= w || y + 1 >= h) continue;
      const size_t right = i + 1, below = i + w;
      if (hasHeights) {
        // A line passes where the height falls into another step than a neighbour's: 7.9 and 8.1
        // with step 8 give 0 and 1. Floor also separates -0.1 from 0.1, which truncation would put
        // together.
        auto crosses = [&](float step) {
          const float here = std::floor(height[i] / step);
          return here != std::floor(height[right] / step) ||
                 here != std::floor(height[below] / step);
        };
        // Major goes first because its heights are also multiples of the minor step, and the minor
        // test would claim them.
        if (crosses(major))
          blend(px, kMajorContour, 0.9f);
        else if (crosses(minor))
          blend(px, kGridLine, 0.8f);
      }
      // Painted after the contours so that the shore stays on top where both meet.
      if (wet(i) != wet(right) || wet(i) != wet(below)) blend(px, kShore, 0.9f);
    }
}

// Roads are projected once and then stroked in three passes over the whole network: ink, surface,
// carriageway. Finishing one pass before the next keeps a road's ink edge from cutting across the
// surface of another where they meet.
void drawRoads(RgbaImage& image, const Network& net, const PlanFrame& f) {
  struct RoadLine {
    std::vector<glm::vec2> points;
    float total = 0.0f;  // half widths in pixels
    float curb = 0.0f;
  };
  std::vector<RoadLine> lines;
  lines.reserve(net.roads.size());
  for (const Road& road : net.roads) {
    RoadLine line;
    const RoadCurve curve = net.buildRoadCurve(road);
    for (const CurveFrame& frame : curve.frames)
      line.points.push_back(f.toPicture(frame.pos.x, frame.pos.z));
    line.total = f.scale * road.profile.totalWidth() / 2.0f;
    float left = 0.0f, right = 0.0f;
    road.profile.curbEdges(left, right);
    line.curb = f.scale * (right - left) / 2.0f;
    lines.push_back(std::move(line));
  }
  // One pixel wider on each side than the surface, which leaves the ink visible as an outline.
  for (const RoadLine& l : lines) strokePolyline(image, l.points, l.total + 1.0f, kInk);
  for (const RoadLine& l : lines)
    strokePolyline(image, l.points, std::max(0.4f, l.total), kRoadSurface);
  // The carriageway is left out when less than about half a pixel of surface would show beside it:
  // with total 4, a curb of 3.4 is drawn and 3.6 is not.
  for (const RoadLine& l : lines)
    if (l.curb < l.total - 0.5f) strokePolyline(image, l.points, l.curb, kCarriageway);
}

// Three quarter turns undo one: (x, z) -> (z, -x).
glm::vec2 turnBack(glm::vec2 p, int32_t turns) {
  // The mask brings the count into 0..3, negative ones included: 5 acts as 1 and -1 as 3.
  for (int32_t k = 0; k < (turns & 3); ++k) p = {p.y, -p.x};
  return p;
}

// The height is computed in 64 bits so that doubling a large size cannot overflow; size 300 gives
// 300 x 200.
RgbaImage emptyProjectSheet(int32_t size) {
  // A sheet of at least one row, so the smallest sizes still save.
  RgbaImage sheet = RgbaImage::filled(size, std::max(1, int32_t(2LL * size / 3)), 251, 252, 255);
  const float w = float(sheet.width), h = float(sheet.height);
  for (int32_t x = 0; x < sheet.width; x += 16)
    rasterStrokeSegment(sheet, {float(x), 0.0f}, {float(x), h}, 0.5f, kGridLine, 0.6f);
  for (int32_t y = 0; y < sheet.height; y += 16)
    rasterStrokeSegment(sheet, {0.0f, float(y)}, {w, float(y)}, 0.5f, kGridLine, 0.6f);
  rasterRect(sheet, {0.3f * w, 0.25f * h}, {0.7f * w, 0.75f * h}, kInk, 1.5f, true);
  return sheet;
}

}  // namespace

void fillImage(RgbaImage& image, glm::vec3 colour) {
  uint8_t rgba[4];
  // The paper colour of rasterizeMap, (0.985, 0.99, 1), truncates to 251, 252, 255, the same bytes
  // emptyProjectSheet fills with; rounding here would not change that, but other colours could
  // shift by one.
  for (int c = 0; c < 3; ++c) rgba[c] = uint8_t(std::clamp(int(255.0f * colour[c]), 0, 255));
  rgba[3] = 255;
  for (size_t i = 0; i + 4 <= image.pixels.size(); i += 4) std::memcpy(&image.pixels[i], rgba, 4);
}

void rasterCircle(RgbaImage& image, glm::vec2 centre, float r, glm::vec3 colour, float lw) {
  const float third = 3.0f * r;
  int32_t n = 12;
  // Three segments per pixel of radius keep each about 2 pixels long: r = 10 gives 30. The limit
  // is compared as a float, before the cast, so a huge radius cannot overflow the count.
  if (third > 12.0f) n = third >= float(kMaxCircleSegments) ? kMaxCircleSegments : int32_t(third);
  constexpr float kTwoPi = 6.28318530718f;
  glm::vec2 previous{centre.x + r, centre.y};
  for (int32_t i = 1; i <= n; ++i) {
    const float a = kTwoPi * float(i) / float(n);
    const glm::vec2 p{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
    rasterStrokeSegment(image, previous, p, lw / 2.0f, colour, 1.0f);
    previous = p;
  }
}

void rasterRect(RgbaImage& image, glm::vec2 p0, glm::vec2 p1, glm::vec3 colour, float lw,
                bool dashed) {
  // The first corner is repeated at the end so that side i always runs from corner i to i + 1.
  const glm::vec2 corners[5] = {p0, {p1.x, p0.y}, p1, {p0.x, p1.y}, p0};
  for (int side = 0; side < 4; ++side) {
    const glm::vec2 a = corners[side], b = corners[side + 1];
    if (!dashed) {
      rasterStrokeSegment(image, a, b, lw / 2.0f, colour, 1.0f);
      continue;
    }
    const float length = glm::length(b - a);
    // A side of 40 pixels gives n = 5 and dashes at 0-8, 16-24 and 32-40. Below 16 pixels n is 1
    // and the side is solid; the cap bounds both the cast and the loop.
    const int32_t n = length >= 16.0f ? int32_t(std::min(length / 8.0f, 1e6f)) : 1;
    for (int32_t i = 0; i < n; i += 2) {
      const glm::vec2 from = a + (b - a) * (float(i) / float(n));
      const glm::vec2 to = a + (b - a) * (float(std::min(n, i + 1)) / float(n));
      rasterStrokeSegment(image, from, to, lw / 2.0f, colour, 1.0f);
    }
  }
}

RgbaImage rasterizeMap(const Network& net, int32_t size) {
  const PlanFrame f = planFrame(net.terrain, size);
  RgbaImage image = RgbaImage::filled(f.width, f.height, 255, 255, 255);
  // Replaces the plain white of the line above with the paper tint before the layers go on.
  fillImage(image, {0.985f, 0.99f, 1.0f});
  drawTerrain(image, net.terrain, f);
  drawRoads(image, net, f);
  if (net.props.size() < kRasterPropLimit) {
    // Props are 2.5 m in radius, but at least 1.2 pixels so they stay visible on small pictures.
    const float radius = std::max(1.2f, 2.5f * f.scale);
    for (const Prop& prop : net.props)
      rasterCircle(image, f.toPicture(prop.pos.x, prop.pos.z), radius, kInk, 0.8f);
  }
  const float w = float(f.width), h = float(f.height);
  // Inset by half a pixel to run through the centres of the border pixels.
  const glm::vec2 frame[5] = {
      {0.5f, 0.5f}, {w - 0.5f, 0.5f}, {w - 0.5f, h - 0.5f}, {0.5f, h - 0.5f}, {0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i) rasterStrokeSegment(image, frame[i], frame[i + 1], 0.75f, kInk, 1.0f);
  return image;
}

RgbaImage rasterizeProject(const Project& project, int32_t size) {
  if (project.maps.empty()) return emptyProjectSheet(size);
  PlanRect u = project.bounds();
  // The margin is 4 % of the longer side on all four sides, so maps 100 m wide and 50 m deep get 4
  // m around them.
  const float grow = 0.04f * std::max(u.maxX - u.minX, u.maxZ - u.minZ);
  u = {u.minX - grow, u.minZ - grow, u.maxX + grow, u.maxZ + grow};
  const float uw = u.maxX - u.minX, ud = u.maxZ - u.minZ;
  const float l = float(size) / std::max(uw, ud);
  // Only maps without ground of their own make no extent.
  if (!(l > 0.0f) || !std::isfinite(l)) return emptyProjectSheet(size);

  RgbaImage sheet =
      RgbaImage::filled(pictureSide(uw * l, size), pictureSide(ud * l, size), 239, 243, 248);
  const float w = float(sheet.width), h = float(sheet.height);
  // The grid step doubles until its lines are at least 12 pixels apart: at 0.05 pixels per metre,
  // 100 gives 5, 200 gives 10 and 400 gives 20, so 400 is used. The scale must be above zero here
  // or the loop would not end.
  float step = 100.0f;
  while (step * l < 12.0f) step *= 2.0f;
  // Line positions from a whole count of steps, so far-off coordinates cannot stall the loop.
  for (double k = std::ceil(double(u.minX) / step);; ++k) {
    const float x = float(k * step);
    if (!(x < u.maxX)) break;
    rasterStrokeSegment(sheet, {(x - u.minX) * l, 0.0f}, {(x - u.minX) * l, h}, 0.5f, kGridLine,
                        0.5f);
  }
  for (double k = std::ceil(double(u.minZ) / step);; ++k) {
    const float z = float(k * step);
    if (!(z < u.maxZ)) break;
    rasterStrokeSegment(sheet, {0.0f, (z - u.minZ) * l}, {w, (z - u.minZ) * l}, 0.5f, kGridLine,
                        0.5f);
  }

  // Entries that share a map (one file named again) and a picture size share
  // the picture; it is kept only until the map's last entry is drawn.
  std::map<const Network*, size_t> entriesLeft;
  for (const ProjectMap& map : project.maps)
    if (map.network) ++entriesLeft[map.network.get()];
  std::map<std::pair<const Network*, int32_t>, RgbaImage> shared;
  RgbaImage own;
  for (const ProjectMap& map : project.maps) {
    if (!map.network) continue;
    const PlanRect b = map.boundsAt(map.offset, map.rotation);
    // The longer side of the placed map in sheet pixels becomes the size of its own picture, held
    // between 8 and the sheet size.
    const float bigger = l * std::max(b.maxX - b.minX, b.maxZ - b.minZ);
    const int32_t mapSize =
        bigger >= 8.0f ? int32_t(std::min(bigger, float(std::max(size, 8)))) : 8;
    const Network* network = map.network.get();
    // Counts the entries of this network still to come, whatever their picture size.
    const size_t left = --entriesLeft[network];
    const RgbaImage* drawn = nullptr;
    const auto key = std::make_pair(network, mapSize);
    if (const auto kept = shared.find(key); kept != shared.end()) {
      drawn = &kept->second;
    } else if (left > 0) {
      // The pointer into the map stays valid while other pictures are added, and the erase at the
      // end of the loop body comes after its last use.
      drawn = &shared.emplace(key, rasterizeMap(*network, mapSize)).first->second;
    } else {
      // No later entry needs this network, so the picture stays out of the cache and the next such
      // one replaces it.
      own = rasterizeMap(*network, mapSize);
      drawn = &own;
    }
    const RgbaImage& picture = *drawn;
    const PlanRect lb = map.localBounds();
    const float lbw = lb.maxX - lb.minX, lbd = lb.maxZ - lb.minZ;

    // Turns a position into a row or column within 0..last. Both limits are tested before the
    // cast, and NaN gives 0.
    auto column = [&](float v, int32_t last) {
      if (!(v > 0.0f)) return 0;
      return v >= float(last) ? last : int32_t(v);
    };
    const int32_t j0 = column((b.minX - u.minX) * l, sheet.width - 1);
    const int32_t j1 = column((b.maxX - u.minX) * l, sheet.width - 1);
    const int32_t i0 = column((b.minZ - u.minZ) * l, sheet.height - 1);
    const int32_t i1 = column((b.maxZ - u.minZ) * l, sheet.height - 1);
    for (int32_t i = i0; i <= i1; ++i)
      for (int32_t j = j0; j <= j1; ++j) {
        // Goes from the sheet pixel's centre back to the plan, then into the map's own frame, so a
        // turned map leaves no holes. With offset (10, 0) and one turn, (10, 5) becomes (0, 5) and
        // then (5, 0).
        const glm::vec2 q{u.minX + (float(j) + 0.5f) / l, u.minZ + (float(i) + 0.5f) / l};
        const glm::vec2 m = turnBack(q - map.offset, map.rotation);
        const float pu = (m.x - lb.minX) / lbw, pv = (m.y - lb.minZ) / lbd;
        // Pixels of the box outside the map keep what the sheet shows. A map side of zero gives
        // NaN or infinity here and is skipped too.
        if (!(pu >= 0.0f && pu < 1.0f && pv >= 0.0f && pv < 1.0f)) continue;
        // Takes the nearest picture pixel; the minimum catches a pu just under 1 whose product
        // rounds up to the width.
        const int32_t sx = std::min(int32_t(pu * float(picture.width)), picture.width - 1);
        const int32_t sy = std::min(int32_t(pv * float(picture.height)), picture.height - 1);
        std::memcpy(&sheet.pixels[(size_t(i) * size_t(sheet.width) + size_t(j)) * 4],
                    &picture.pixels[(size_t(sy) * size_t(picture.width) + size_t(sx)) * 4], 3);
      }
    // The outline goes on after the pixels, so a later map that overlaps covers it.
    const glm::vec2 c0{(b.minX - u.minX) * l, (b.minZ - u.minZ) * l};
    const glm::vec2 c1{(b.maxX - u.minX) * l, (b.maxZ - u.minZ) * l};
    const glm::vec2 sides[5] = {c0, {c1.x, c0.y}, c1, {c0.x, c1.y}, c0};
    for (int s = 0; s < 4; ++s)
      rasterStrokeSegment(sheet, sides[s], sides[s + 1], 1.0f, kInk, 1.0f);
    // Drops the pictures of this network at each size they were kept in.
    if (left == 0)
      std::erase_if(shared, [network](const auto& p) { return p.first.first == network; });
  }
  return sheet;
}

}  // namespace tarvane
