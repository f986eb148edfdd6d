#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

namespace tarvane {

// The in-memory picture of all processor-side drawing: row-major, top row
// first, 4 bytes a pixel (R, G, B, straight A). Pixel (x, y) starts at byte
// (y * width + x) * 4. Raster coordinates: x right, y down, pixel (x, y)
// covers [x, x+1) x [y, y+1).
struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;

  // A width x height image with every pixel set to the given colour.
  static RgbaImage filled(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b,
                          uint8_t a = 255);

  // Decodes any file stb_image reads, as RGBA. False leaves the image as it was.
  bool load(const std::string& path);
  // Writes a PNG. False for an empty image (no file is touched) or a failed write.
  bool savePng(const std::string& path) const;
  // The dark-look variant: lightness flipped, hue and alpha kept.
  void flipLightness();
};

// One antialiased segment with round ends, half width in pixels, colour in
// 0..1. Pixels already within 0.02 of the colour are left alone, so joints
// of strokes of one colour do not blend twice.
void rasterStrokeSegment(RgbaImage& image, glm::vec2 p0, glm::vec2 p1, float halfWidth,
                         glm::vec3 colour, float alpha = 1.0f);

// The source scaled (nearest neighbour) to cover w x h, centred, the long
// side cropped. w, h > 0 and a source of at least one pixel.
RgbaImage coverFitImage(const RgbaImage& source, int32_t w, int32_t h);

// The image writer's callback: appends size bytes at data to the
// std::vector<uint8_t> passed as context (PNG encoding into memory).
void writeToByteVector(void* context, void* data, int size);

// Encodes the image as PNG bytes; false for an empty image or a failed encode.
bool encodePng(const RgbaImage& image, std::vector<uint8_t>& out);

// Decodes a file image stb_image reads (PNG, JPEG ...) as RGBA; false, and
// the image as it was, when it cannot.
bool decodeImage(const std::vector<uint8_t>& bytes, RgbaImage& image);

// Encodes the image as baseline JPEG bytes of that quality (1..100); alpha
// is dropped. False for an empty image or a failed encode.
bool encodeJpeg(const RgbaImage& image, int quality, std::vector<uint8_t>& out);

}  // namespace tarvane
