/*
 * Makes the application icon at a given size, from artwork in a folder when a fitting image loads,
 * otherwise as a line drawing of a ground block with two raised roads crossing on it. For the
 * drawing, edges are gathered on a 64 by 64 plan with a height at their points, then projected
 * obliquely and fitted into a 64-unit square, which is scaled to pixels and stroked. Hidden edges
 * are left out by rules that assume a viewer at high x and high y, so projection and rules must
 * change together.
 */
#include "render/app_logo.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace tarvane {

namespace {

constexpr float kRoadHalfWidth = 5.5f;
constexpr float kRoadTop = 3.0f;
constexpr float kBaseBottom = -7.0f;
// A point this close to a road's centre line lies on the road.
constexpr float kCoverDistance = kRoadHalfWidth - 0.05f;

using Line = std::vector<glm::vec2>;

// One edge of the scene in plan; the first point stands at h0, the rest at h1.
struct LogoEdge {
  Line points;
  float h0 = 0.0f;
  float h1 = 0.0f;
};

float polylineDistance(const Line& line, glm::vec2 p) {
  if (line.size() < 2) return 1e30f;
  float best = 1e30f;
  for (size_t i = 1; i < line.size(); ++i) {
    const glm::vec2 a = line[i - 1], d = line[i] - a;
    const float len2 = glm::dot(d, d);
    // A segment of no length would divide by zero; t = 0 measures to its start instead.
    const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, d) / len2, 0.0f, 1.0f) : 0.0f;
    best = std::min(best, glm::length(p - (a + t * d)));
  }
  return best;
}

// A point right on the border, 5.5 away, stays uncovered. Where the roads cross at 32, border
// points at 27 to 37 are covered and the runs stop at 26 and 38.
bool covered(const Line& road, glm::vec2 p) { return polylineDistance(road, p) < kCoverDistance; }

bool onFront(glm::vec2 p) { return p.x > 63.99f || p.y > 63.99f; }

// Every run of at least two consecutive points that pass becomes an edge.
void addRuns(std::vector<LogoEdge>& edges, const Line& points, const std::vector<bool>& pass,
             float height) {
  Line run;
  auto flush = [&] {
    if (run.size() >= 2) edges.push_back({run, height, height});
    run.clear();
  };
  for (size_t i = 0; i < points.size(); ++i) {
    if (pass[i])
      run.push_back(points[i]);
    else
      flush();
  }
  flush();
}

void addVertical(std::vector<LogoEdge>& edges, glm::vec2 p, float from, float to) {
  edges.push_back({{p, p}, from, to});
}

void addRoadEdges(std::vector<LogoEdge>& edges, const Line& road, const Line& other) {
  const size_t n = road.size();
  Line normals(n);
  for (size_t i = 0; i < n; ++i) {
    // The direction runs between a point's two neighbours, or to the one neighbour at an end. It
    // needs at least two points and no zero distance, as its length is divided by.
    const glm::vec2 d = road[std::min(i + 1, n - 1)] - road[i > 0 ? i - 1 : 0];
    normals[i] = glm::vec2(d.y, -d.x) / glm::length(d);
  }
  for (const float side : {-1.0f, 1.0f}) {
    Line points(n);
    std::vector<bool> open(n), facing(n);
    for (size_t i = 0; i < n; ++i) {
      points[i] = road[i] + side * kRoadHalfWidth * normals[i];
      open[i] = !covered(other, points[i]);
      // A wall's foot shows only where its outward normal points to the viewer. Along x the normal
      // is (0, -1), so side -1, at y = 37.5, gives 1 and passes, while side 1 gives -1.
      facing[i] = open[i] && side * (normals[i].x + normals[i].y) > 0.05f;
    }
    addRuns(edges, points, open, kRoadTop);
    addRuns(edges, points, facing, 0.0f);
  }
  for (const size_t i : {size_t(0), n - 1}) {
    const glm::vec2 d = road[i] + kRoadHalfWidth * normals[i];
    const glm::vec2 w = road[i] - kRoadHalfWidth * normals[i];
    edges.push_back({{d, w}, kRoadTop, kRoadTop});
    if (onFront(road[i])) {
      addVertical(edges, d, 0.0f, kRoadTop);
      addVertical(edges, w, 0.0f, kRoadTop);
    } else {
      // At a back border only the corner nearer the viewer gets an upright: at (0, 32) the
      // normal's sum is -1, which picks w at (0, 37.5).
      addVertical(edges, normals[i].x + normals[i].y > 0.0f ? d : w, 0.0f, kRoadTop);
    }
  }
}

}  // namespace

std::vector<std::vector<glm::vec2>> logoLines() {
  Line roadA, roadB;
  for (int i = 0; i <= 64; ++i) {
    roadA.push_back({float(i), 32.0f});
    roadB.push_back({32.0f, float(i)});
  }
  std::vector<LogoEdge> edges;
  addRoadEdges(edges, roadA, roadB);
  addRoadEdges(edges, roadB, roadA);

  // The ground outline, broken where a road meets a back border.
  Line ground;
  std::vector<bool> shown;
  const glm::vec2 corners[5] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}, {0, 0}};
  for (int k = 0; k <= 256; ++k) {
    // k = 256 would give side 4 and read past the corners; held at 3 it gives t = 1, closing the
    // outline at (0, 0).
    const int side = std::min(k / 64, 3);
    const float t = float(k) / 64.0f - float(side);
    const glm::vec2 p = corners[side] + t * (corners[side + 1] - corners[side]);
    ground.push_back(p);
    shown.push_back(onFront(p) || (!covered(roadA, p) && !covered(roadB, p)));
  }
  addRuns(edges, ground, shown, 0.0f);

  edges.push_back({{{64, 0}, {64, 64}}, kBaseBottom, kBaseBottom});
  edges.push_back({{{64, 64}, {0, 64}}, kBaseBottom, kBaseBottom});
  for (const glm::vec2 p : {glm::vec2(64, 0), glm::vec2(64, 64), glm::vec2(0, 64)})
    addVertical(edges, p, 0.0f, kBaseBottom);

  std::vector<Line> lines;
  float xMin = 1e9f, xMax = -1e9f, yMin = 1e9f, yMax = -1e9f;
  for (const LogoEdge& e : edges) {
    Line projected;
    for (size_t i = 0; i < e.points.size(); ++i) {
      const glm::vec2 p = e.points[i];
      const float height = i == 0 ? e.h0 : e.h1;
      const glm::vec2 q{(p.x - p.y) * 0.42f, (p.x + p.y) * 0.21f - height};
      xMin = std::min(xMin, q.x);
      xMax = std::max(xMax, q.x);
      yMin = std::min(yMin, q.y);
      yMax = std::max(yMax, q.y);
      projected.push_back(q);
    }
    lines.push_back(std::move(projected));
  }
  // The larger extent becomes 54 units, leaving 5 free at either end. Here that is the width,
  // 53.76 against a height of 33.88, so u is about 1.004.
  const float u = 54.0f / std::max(yMax - yMin, xMax - xMin);
  for (Line& line : lines)
    for (glm::vec2& p : line)
      p = {u * p.x + 32.0f - (xMin + xMax) / 2.0f * u, u * p.y + 32.0f - (yMin + yMax) / 2.0f * u};
  return lines;
}

namespace {

// Averages boxes of the square source down to size x size.
RgbaImage boxFilter(const RgbaImage& source, int32_t size) {
  RgbaImage out = RgbaImage::filled(size, size, 0, 0, 0, 0);
  const float r = float(source.width) / float(size);
  for (int32_t y = 0; y < size; ++y) {
    const int32_t y0 = std::min(int32_t(r * float(y)), source.height);
    const int32_t y1 = std::min(int32_t(r * float(y + 1)), source.height);
    for (int32_t x = 0; x < size; ++x) {
      // Neighbouring boxes share their truncated bounds, so no source pixel counts twice: 48 down
      // to 20 gives r = 2.4 and boxes 0 to 2, 2 to 4, 4 to 7.
      const int32_t x0 = std::min(int32_t(r * float(x)), source.width);
      const int32_t x1 = std::min(int32_t(r * float(x + 1)), source.width);
      uint64_t sum[4] = {0, 0, 0, 0};
      int64_t count = 0;
      for (int32_t sy = y0; sy < y1; ++sy)
        for (int32_t sx = x0; sx < x1; ++sx, ++count)
          for (int c = 0; c < 4; ++c)
            sum[c] += source.pixels[(size_t(sy) * size_t(source.width) + size_t(sx)) * 4 + c];
      // A source smaller than size leaves some boxes empty; dividing by 1 then gives a zero pixel.
      const double divisor = count < 2 ? 1.0 : double(count);
      uint8_t* px = &out.pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
      for (int c = 0; c < 4; ++c)
        px[c] = uint8_t(std::min<long>(std::lround(double(sum[c]) / divisor), 255));
    }
  }
  return out;
}

bool loadArt(const std::string& artFolder, int32_t pixels, RgbaImage& image) {
  // The length check matters because boxFilter indexes four bytes for each pixel of width times
  // height.
  return image.load(artFolder + "/logo-" + std::to_string(pixels) + ".png") &&
         image.pixels.size() == size_t(image.width) * size_t(image.height) * 4;
}

}  // namespace

RgbaImage renderAppIcon(int32_t size, const std::string& artFolder) {
  if (size <= 0) return {};
  if (!artFolder.empty()) {
    RgbaImage art;
    if (loadArt(artFolder, size, art) && art.width == size && art.height == size) return art;
    // Sizes rise, so the least enlarged art that loads is used: for 40, 48 is tried before 64.
    // Above 1024 none qualifies and the lines are drawn.
    for (const int32_t pixels : {32, 48, 64, 128, 256, 512, 1024}) {
      if (pixels < size) continue;
      RgbaImage source;
      if (loadArt(artFolder, pixels, source) && source.width == source.height)
        return boxFilter(source, size);
    }
  }
  RgbaImage icon = RgbaImage::filled(size, size, 0, 0, 0);
  const float scale = float(size) / 64.0f;
  for (const Line& line : logoLines())
    for (size_t i = 1; i < line.size(); ++i)
      rasterStrokeSegment(icon, line[i - 1] * scale, line[i] * scale, 0.7f * scale, glm::vec3(1.0f),
                          1.0f);
  return icon;
}

}  // namespace tarvane
