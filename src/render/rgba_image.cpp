/*
 * Creates, reads, edits and writes 8-bit RGBA images, stored row by row from the top with no
 * padding. Files are first read into memory and then decoded by decodeImage, which also serves
 * callers that already hold the bytes. The encoders and savePng check the buffer size through
 * writable before handing a raw pointer to the stb writer, and the in-memory encoders collect its
 * output through writeToByteVector. The drawing and scaling functions check the buffer themselves,
 * as width, height and pixels can be set independently.
 */
#include "render/rgba_image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "diag/input_file.h"

namespace tarvane {

namespace {

// The writer reads width * height * 4 bytes: an image whose buffer is short
// of that (a hand-built one) must not reach it.
// A box edge as a pixel index, clamped into lo..hi in float first so that far
// off or non-finite coordinates never overflow the conversion.
int boxEdge(float v, int lo, int hi) {
  // Written as a negated comparison because NaN fails every comparison: it becomes lo here and
  // does not reach the cast.
  if (!(v >= static_cast<float>(lo))) return lo;
  if (v > static_cast<float>(hi)) return hi;
  return static_cast<int>(v);
}

bool writable(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  // Dividing the buffer size avoids a product that could overflow. A 100 x 10 image needs 4000
  // bytes: 4000 / 4 / 100 = 10 rows, just enough. A larger buffer passes too.
  return image.pixels.size() / 4 / static_cast<size_t>(image.width) >=
         static_cast<size_t>(image.height);
}

}  // namespace

RgbaImage RgbaImage::filled(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b,
                            uint8_t a) {
  RgbaImage image;
  // A zero or negative size gives a default-constructed image instead of an error.
  if (width <= 0 || height <= 0) return image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
    image.pixels[i + 3] = a;
  }
  return image;
}

bool RgbaImage::load(const std::string& path) {
  // Through the bounded opener: the decoder's own open would wait on a pipe.
  std::vector<uint8_t> bytes;
  if (!readInputFile(path, kDocumentMaxBytes, bytes, nullptr)) return false;
  // Decoding goes through a local buffer and sets the image only on success, so a failed load
  // keeps the previous picture.
  return decodeImage(bytes, *this);
}

bool RgbaImage::savePng(const std::string& path) const {
  if (!writable(*this)) return false;
  return stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
}

// Inverts light and dark but keeps the differences between channels, and so the hue, until a
// channel is clamped. Alpha is left alone.
void RgbaImage::flipLightness() {
  if (pixels.size() < 4) return;
  for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    // The weights add up to 1000, so the result stays within 0..255. It is taken before the
    // channels change because all three need the same shift.
    const int lightness = (299 * pixels[i] + 587 * pixels[i + 1] + 114 * pixels[i + 2]) / 1000;
    for (size_t c = 0; c < 3; ++c)
      pixels[i + c] = static_cast<uint8_t>(std::clamp(pixels[i + c] + 255 - 2 * lightness, 0, 255));
  }
}

// Visits the pixels in the segment's bounding box and blends each by its distance to the segment,
// which gives round ends and soft edges.
void rasterStrokeSegment(RgbaImage& image, glm::vec2 p0, glm::vec2 p1, float halfWidth,
                         glm::vec3 colour, float alpha) {
  // The box widened by the half width and one pixel, clamped to the image
  // (an edge beyond the image lands one past it, leaving the range empty).
  const int x0 = boxEdge(std::floor(std::min(p0.x, p1.x) - halfWidth - 1.0f), 0, image.width);
  const int x1 = boxEdge(std::ceil(std::max(p0.x, p1.x) + halfWidth + 1.0f), -1, image.width - 1);
  const int y0 = boxEdge(std::floor(std::min(p0.y, p1.y) - halfWidth - 1.0f), 0, image.height);
  const int y1 = boxEdge(std::ceil(std::max(p0.y, p1.y) + halfWidth + 1.0f), -1, image.height - 1);
  if (x0 > x1 || y0 > y1) return;
  if (image.pixels.size() < static_cast<size_t>(image.width) * image.height * 4) return;

  const float dx = p1.x - p0.x, dy = p1.y - p0.y;
  // The lower bound avoids dividing by zero when both ends coincide; the segment is then drawn as
  // a round dot.
  const float length2 = std::max(dx * dx + dy * dy, 1e-6f);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const float cx = x + 0.5f, cy = y + 0.5f;
      // Position of the closest point along the segment, measured from the pixel's centre.
      // Clamping to 0..1 holds it at the ends, which is what rounds them.
      const float t = std::clamp(((cx - p0.x) * dx + (cy - p0.y) * dy) / length2, 0.0f, 1.0f);
      const float ex = cx - (p0.x + t * dx), ey = cy - (p0.y + t * dy);
      // Coverage falls from 1 to 0 over one pixel around the edge: with a half width of 2 it is
      // full up to a distance of 1.5 and gone at 2.5.
      const float coverage =
          std::clamp(halfWidth + 0.5f - std::sqrt(ex * ex + ey * ey), 0.0f, 1.0f);
      if (coverage <= 0.0f) continue;
      uint8_t* px = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
      const float present[3] = {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f};
      const float dr = present[0] - colour.r, dg = present[1] - colour.g,
                  db = present[2] - colour.b;
      // Pixels already within about five of 255 levels of the stroke colour are left as they are.
      if (std::sqrt(dr * dr + dg * dg + db * db) < 0.02f) continue;
      const float a = coverage * alpha;
      if (a <= 0.0f) continue;
      // Capped because a weight above 1 would push the blend past the stroke colour.
      const float k = std::min(a, 1.0f);
      for (int c = 0; c < 3; ++c) {
        // The added 0.5 makes the cast round to nearest: half of white over black is 127.5, stored
        // as 128.
        const float v = (present[c] * (1.0f - k) + k * colour[c]) * 255.0f + 0.5f;
        px[c] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
      }
      px[3] = 255;
    }
  }
}

// Scales the source until it covers the whole target, then crops the overhang equally on both
// sides. Samples the nearest pixel without filtering.
RgbaImage coverFitImage(const RgbaImage& source, int32_t w, int32_t h) {
  RgbaImage out;
  if (w <= 0 || h <= 0) return out;
  out.width = w;
  out.height = h;
  out.pixels.assign(static_cast<size_t>(w) * h * 4, 0);
  // An unusable source still yields an image of the requested size, filled with transparent black.
  if (source.width <= 0 || source.height <= 0 ||
      source.pixels.size() < static_cast<size_t>(source.width) * source.height * 4)
    return out;
  // The larger ratio wins, so neither side falls short. A 200 x 100 source into 100 x 100 gives s
  // = 1 and ox = 50, so columns 50 to 149 are shown.
  const float s =
      std::max(static_cast<float>(h) / source.height, static_cast<float>(w) / source.width);
  const float ox = (source.width * s - w) / 2.0f;
  const float oy = (source.height * s - h) / 2.0f;
  for (int32_t y = 0; y < h; ++y) {
    // Maps the target row back to the source; the clamp guards against float rounding stepping
    // past the last row.
    const int sy = std::clamp(static_cast<int>((y + oy) / s), 0, source.height - 1);
    for (int32_t x = 0; x < w; ++x) {
      const int sx = std::clamp(static_cast<int>((x + ox) / s), 0, source.width - 1);
      std::memcpy(&out.pixels[(static_cast<size_t>(y) * w + x) * 4],
                  &source.pixels[(static_cast<size_t>(sy) * source.width + sx) * 4], 4);
    }
  }
  return out;
}

// Output callback for the stb writers. context must be the vector passed as &out by the encoders,
// and each call appends to it.
void writeToByteVector(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The JPEG writer hands its entropy-coded data over a byte at a time.
  if (size == 1)
    out->push_back(*bytes);
  else if (size > 0)
    out->insert(out->end(), bytes, bytes + size);
}

bool decodeImage(const std::vector<uint8_t>& bytes, RgbaImage& image) {
  // stb takes the length as an int, so longer input is refused before the cast could change it.
  if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return false;
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds; channels receives the file's own count and
  // is not used.
  stbi_uc* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
  if (!data) return false;
  image.width = w;
  image.height = h;
  // Copied into the vector because the decoder's buffer has to be released with stbi_image_free.
  image.pixels.assign(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  return true;
}

bool encodeJpeg(const RgbaImage& image, int quality, std::vector<uint8_t>& out) {
  out.clear();
  if (!writable(image)) return false;
  // Noise textures take about half a byte a texel at the scene's quality.
  out.reserve(size_t(image.width) * size_t(image.height) / 2);
  // The writer accepts four channels but JPEG has no alpha, so transparency is lost here.
  const int ok = stbi_write_jpg_to_func(writeToByteVector, &out, image.width, image.height, 4,
                                        image.pixels.data(), quality);
  return ok != 0 && !out.empty();
}

bool encodePng(const RgbaImage& image, std::vector<uint8_t>& out) {
  out.clear();
  if (!writable(image)) return false;
  // The last argument is the row stride in bytes; rows are packed, so it is exactly width * 4.
  const int ok = stbi_write_png_to_func(writeToByteVector, &out, image.width, image.height, 4,
                                        image.pixels.data(), image.width * 4);
  return ok != 0 && !out.empty();
}

}  // namespace tarvane
