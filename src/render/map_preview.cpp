/*
 * Builds a shaded plan picture of a network on the processor, in layers that overwrite one
 * another. Each pixel is first coloured from the terrain's height, normal and water level at its
 * centre, then roads are stroked on top in two passes, and props are stamped last as single
 * pixels. Plan metres become pixels by subtracting the terrain origin and multiplying by one
 * scale, so the ground, the roads and the props line up only while they share that origin and
 * scale.
 */
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <vector>

#include "model/network.h"
#include "render/map_raster.h"

namespace tarvane {

namespace {

// Ground colours are mixed by height and then shaded by slope; the two water colours are mixed by
// depth alone and get no shading.
const glm::vec3 kLowLand{0.42f, 0.62f, 0.3f};
const glm::vec3 kHighLand{0.62f, 0.56f, 0.44f};
const glm::vec3 kSeaBed{0.45f, 0.4f, 0.3f};
const glm::vec3 kShallowWater{0.35f, 0.62f, 0.8f};
const glm::vec3 kDeepWater{0.12f, 0.32f, 0.55f};
const glm::vec3 kRoadBand{0.78f, 0.78f, 0.76f};
const glm::vec3 kRoadCarriageway{0.25f, 0.26f, 0.28f};
const glm::vec3 kPropDot{0.12f, 0.3f, 0.12f};

// Truncates rather than rounds, so 0.5 gives 127. The clamp comes before the cast because a float
// outside 0..255 has no defined byte value.
uint8_t previewChannel(float c) { return uint8_t(std::clamp(255.0f * c, 0.0f, 255.0f)); }

// Writes the three colour bytes only; the fourth byte keeps what the image was filled with.
void previewBlend(uint8_t* px, glm::vec3 colour, float a) {
  for (int c = 0; c < 3; ++c)
    px[c] = previewChannel(float(px[c]) / 255.0f * (1.0f - a) + colour[c] * a);
}

}  // namespace

void rasterStrokePolyline(RgbaImage& image, float scale, glm::vec2 origin,
                          const std::vector<glm::vec2>& points, float halfWidth, glm::vec3 colour) {
  // The floor is in pixels, after scaling: a half width of 3 m at 0.1 pixels per metre would be
  // 0.3 and is drawn as 0.6.
  const float hw = std::max(0.6f, halfWidth * scale);
  for (size_t i = 1; i < points.size(); ++i) {
    const glm::vec2 p0 = (points[i - 1] - origin) * scale;
    const glm::vec2 p1 = (points[i] - origin) * scale;
    // The box reaches one pixel past the half width, which takes in the soft edge that ends at hw
    // + 0.5.
    const float fx0 = std::floor(std::min(p0.x, p1.x) - hw - 1.0f);
    const float fx1 = std::ceil(std::max(p0.x, p1.x) + hw + 1.0f);
    const float fy0 = std::floor(std::min(p0.y, p1.y) - hw - 1.0f);
    const float fy1 = std::ceil(std::max(p0.y, p1.y) + hw + 1.0f);
    // Clamped as floats first: a far point must not overflow the integers.
    const int32_t x0 = int32_t(std::clamp(fx0, 0.0f, float(image.width - 1)));
    const int32_t x1 = int32_t(std::clamp(fx1, 0.0f, float(image.width - 1)));
    const int32_t y0 = int32_t(std::clamp(fy0, 0.0f, float(image.height - 1)));
    const int32_t y1 = int32_t(std::clamp(fy1, 0.0f, float(image.height - 1)));
    // Clamping pulls a box that lies wholly outside onto the border pixels, so the unclamped
    // bounds decide whether the segment is skipped.
    if (!(fx1 >= 0.0f && fy1 >= 0.0f && fx0 <= float(image.width - 1) &&
          fy0 <= float(image.height - 1)))
      continue;
    const glm::vec2 d = p1 - p0;
    // Two equal points give d = 0; the floor avoids 0 / 0, t becomes 0 and the segment draws as a
    // round dot.
    const float l2 = std::max(glm::dot(d, d), 1e-6f);
    for (int32_t y = y0; y <= y1; ++y) {
      for (int32_t x = x0; x <= x1; ++x) {
        const glm::vec2 c(float(x) + 0.5f, float(y) + 0.5f);
        // Finds the nearest point of the segment. Holding t in 0..1 gives round ends, which also
        // fill the gaps where two segments meet at an angle.
        const float t = std::clamp(glm::dot(c - p0, d) / l2, 0.0f, 1.0f);
        const float dist = glm::length(c - (p0 + t * d));
        if (!(dist <= hw + 0.5f)) continue;
        // Coverage falls from 1 to 0 across one pixel centred on the edge: with hw = 2, a distance
        // of 1.5 gives 1, 2 gives 0.5 and 2.5 gives 0.
        const float a = std::clamp(hw + 0.5f - dist, 0.0f, 1.0f);
        previewBlend(&image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4], colour, a);
      }
    }
  }
}

RgbaImage renderMapPreview(const Network& net, int32_t size) {
  const Terrain& terrain = net.terrain;
  // A grid of resX points spans resX - 1 cells.
  const float w = terrain.cell * float(terrain.resX - 1);
  const float d = terrain.cell * float(terrain.resZ - 1);
  // The longer side sets the scale for both: 100 x 50 m at size 200 gives 2 pixels per metre and a
  // 200 x 100 picture.
  const float s = float(size) / std::max(w, d);
  auto side = [&](float pixels) {
    // The negated test sends a NaN side to 8 as well.
    if (!(pixels >= 8.0f)) return 8;
    return int32_t(std::min<long>(std::lround(pixels), std::max(size, 8)));
  };
  RgbaImage image = RgbaImage::filled(side(w * s), side(d * s), 255, 255, 255);
  const glm::vec2 origin(terrain.originX, terrain.originZ);
  // The divisor is the vector's own length, as 0.36 + 0.64 + 0.25 = 1.25.
  const glm::vec3 light = glm::vec3(-0.6f, 0.8f, -0.5f) / std::sqrt(1.25f);

  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const float px = origin.x + (float(x) + 0.5f) / s;
      const float pz = origin.y + (float(y) + 0.5f) / s;
      const float h = terrain.heightAt(px, pz);
      const vec3 n = terrain.normalAt(px, pz);
      const float water = terrain.waterAt(px, pz);
      glm::vec3 colour;
      // A NaN level means no water at this point, and water at or below the ground is not drawn.
      if (!std::isnan(water) && water > h) {
        const float depth = std::clamp((water - h) / 4.0f, 0.0f, 1.0f);
        colour = kShallowWater * (1.0f - depth) + kDeepWater * depth;
      } else {
        // A normal pointing straight up has a dot product of about 0.72 with the light, which
        // gives a shade of about 0.69; slopes facing the light get brighter, up to 1.2.
        const float shade = std::clamp(
            0.75f + 0.7f * (glm::dot(glm::vec3(n.x, n.y, n.z), light) - 0.8f), 0.5f, 1.2f);
        const float t = std::clamp(h / 40.0f, 0.0f, 1.0f);
        glm::vec3 base = kLowLand * (1.0f - t) + kHighLand * t;
        // Dry ground below -0.5 turns towards the sea bed colour and reaches it at -10; at -5 the
        // mix is half and half.
        if (h < -0.5f) {
          const float below = std::clamp(-h / 10.0f, 0.0f, 1.0f);
          base = base * (1.0f - below) + kSeaBed * below;
        }
        colour = base * shade;
      }
      uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
      for (int c = 0; c < 3; ++c) p[c] = previewChannel(colour[c]);
    }
  }

  // All bands first, so no band covers another road's carriageway.
  std::vector<std::vector<glm::vec2>> lines;
  lines.reserve(net.roads.size());
  for (const Road& road : net.roads) {
    const RoadCurve curve = net.buildRoadCurve(road);
    std::vector<glm::vec2> line;
    for (const CurveFrame& frame : curve.frames) line.emplace_back(frame.pos.x, frame.pos.z);
    lines.push_back(std::move(line));
  }
  for (size_t i = 0; i < lines.size(); ++i)
    rasterStrokePolyline(image, s, origin, lines[i], net.roads[i].profile.totalWidth() / 2.0f,
                         kRoadBand);
  // The dark strip uses only the distance between the curb edges and follows the same centre line
  // as the band.
  for (size_t i = 0; i < lines.size(); ++i) {
    float left = 0.0f, right = 0.0f;
    net.roads[i].profile.curbEdges(left, right);
    rasterStrokePolyline(image, s, origin, lines[i], (right - left) / 2.0f, kRoadCarriageway);
  }

  for (const Prop& prop : net.props) {
    // Truncated towards zero: less than a pixel before the grid still lands on it.
    const float fx = std::trunc((prop.pos.x - origin.x) * s);
    const float fy = std::trunc((prop.pos.z - origin.y) * s);
    // Tested while still floats, so a prop far off the map never reaches the integer conversion or
    // the pixel index.
    if (!(fx >= 0.0f && fy >= 0.0f && fx < float(image.width) && fy < float(image.height)))
      continue;
    uint8_t* p = &image.pixels[(size_t(fy) * size_t(image.width) + size_t(fx)) * 4];
    for (int c = 0; c < 3; ++c)
      p[c] = previewChannel(float(p[c]) / 255.0f * 0.2f + kPropDot[c] * 0.8f);
  }
  return image;
}

}  // namespace tarvane
