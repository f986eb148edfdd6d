#pragma once

// What an underlay file gave, as read: an image or elevation model, or a
// point cloud. Plain values, moved and never shared.

#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

namespace tarvane {

struct UnderlayRaster {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // RGBA, top row first (image mode)
  std::vector<float> heights;   // one a pixel, NaN where no data (elevation mode)
  bool georeferenced = false;
  // File coordinates of the corner (col, row): X = g0 + g1 col + g2 row,
  // Y = g3 + g4 col + g5 row.
  std::array<double, 6> geoTransform = {0.0, 1.0, 0.0, 0.0, 0.0, -1.0};
  int32_t epsg = 0;
  bool elevationCandidate = false;
};

struct PointCloud {
  std::vector<glm::dvec3> positions;  // x east, y north, z up
  std::vector<uint16_t> intensities;
  std::vector<uint8_t> classes;
  std::vector<uint8_t> colours;  // R, G, B a point; empty without colour
  bool hasColours = false;
  int32_t epsg = 0;
  uint64_t totalPoints = 0;  // as the header declares, before thinning
  glm::dvec3 min{1e300};
  glm::dvec3 max{-1e300};
};

// The loaded contents of one underlay of the open map.
struct UnderlayFile {
  std::string path;
  std::string message;
  bool failed = false;
  UnderlayRaster raster;
  PointCloud cloud;
};

}  // namespace tarvane
