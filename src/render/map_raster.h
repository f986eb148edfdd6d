#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "render/rgba_image.h"

namespace tarvane {

class Network;
struct Project;

// Plan pictures of maps and projects drawn on the processor. They keep no
// shared state, so any thread may call them. Colours are RGB in 0..1.

// The dark blue of lines on plan pictures and illustrations.
inline constexpr glm::vec3 kInk{0.1f, 0.19f, 0.36f};

// Props are left out of map pictures from this many on.
inline constexpr size_t kRasterPropLimit = 20000;

// Every pixel becomes the colour (each channel truncated from 255 x c), opaque.
void fillImage(RgbaImage& image, glm::vec3 colour);

// A circle outline of radius r pixels, drawn as 12 or trunc(3 r) segments
// of half width lw / 2.
void rasterCircle(RgbaImage& image, glm::vec2 centre, float r, glm::vec3 colour, float lw);

// The outline of the rectangle from p0 (top left) to p1 (bottom right),
// half width lw / 2; dashed: each side cut into trunc(length / 8) steps (at
// least 1), the even ones drawn.
void rasterRect(RgbaImage& image, glm::vec2 p0, glm::vec2 p1, glm::vec3 colour, float lw,
                bool dashed);

// The map as a plan picture whose longer side is size pixels (each side at
// least 8): terrain with water, contours and shores, roads, props and a
// frame. Plan z grows downwards.
RgbaImage rasterizeMap(const Network& net, int32_t size);

// The project view's picture of a map, longer side size pixels in the frame
// of rasterizeMap: natural ground with height tint and hill shading, water
// by depth, roads as light bands round a dark carriageway, props as dots.
RgbaImage renderMapPreview(const Network& net, int32_t size);

// The polyline of plan points (x, z) in metres, antialiased, in a picture of
// scale pixels per metre whose pixel (0, 0) starts at origin; never thinner
// than 1.2 px. Fewer than two points draw nothing.
void rasterStrokePolyline(RgbaImage& image, float scale, glm::vec2 origin,
                          const std::vector<glm::vec2>& points, float halfWidth, glm::vec3 colour);

// All loaded maps of the project at their places and turns over a metric
// grid, the longer side size pixels; a project without maps gives a size x
// (2 size / 3) sheet with a dashed placeholder.
RgbaImage rasterizeProject(const Project& project, int32_t size);

}  // namespace tarvane
