#include "render/rgba_image.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/pixels.h"
#include "support/temp_folder.h"

using namespace tarvane;

TEST(RgbaImage, FlipLightnessTable) {
  struct Case {
    std::array<uint8_t, 4> in, out;
  };
  const Case cases[] = {
      {{255, 0, 0, 255}, {255, 103, 103, 255}},
      {{255, 255, 255, 200}, {0, 0, 0, 200}},
      {{0, 0, 0, 7}, {255, 255, 255, 7}},
      {{128, 128, 128, 255}, {127, 127, 127, 255}},
  };
  for (const Case& c : cases) {
    RgbaImage image = RgbaImage::filled(1, 1, c.in[0], c.in[1], c.in[2], c.in[3]);
    image.flipLightness();
    EXPECT_EQ(pixelAt(image, 0, 0), (std::array<int, 4>{c.out[0], c.out[1], c.out[2], c.out[3]}));
  }
  // Fewer than 4 bytes, and a trailing partial pixel, stay as they are.
  RgbaImage tiny;
  tiny.pixels = {255, 255, 255};
  tiny.flipLightness();
  EXPECT_EQ(tiny.pixels, (std::vector<uint8_t>{255, 255, 255}));
  RgbaImage ragged;
  ragged.pixels = {255, 255, 255, 9, 255, 255};
  ragged.flipLightness();
  EXPECT_EQ(ragged.pixels, (std::vector<uint8_t>{0, 0, 0, 9, 255, 255}));
}

TEST(RgbaImage, SaveAndLoadRoundTrip) {
  TempFolder dir;
  RgbaImage image = RgbaImage::filled(3, 2, 10, 20, 30, 40);
  image.pixels[4 * 4 + 0] = 250;
  ASSERT_TRUE(image.savePng(dir / "a.png"));
  RgbaImage back;
  ASSERT_TRUE(back.load(dir / "a.png"));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, image.pixels);

  // In-memory encoding gives the same file.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(encodePng(image, bytes));
  EXPECT_EQ(bytes.size(), std::filesystem::file_size(dir / "a.png"));
}

TEST(RgbaImage, FailuresTouchNothing) {
  TempFolder dir;
  RgbaImage empty;
  EXPECT_FALSE(empty.savePng(dir / "empty.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
  std::vector<uint8_t> bytes{1};
  EXPECT_FALSE(encodePng(empty, bytes));
  EXPECT_TRUE(bytes.empty());

  // A hand-built image whose buffer is short of its size is refused.
  RgbaImage shortBuffer;
  shortBuffer.width = 4;
  shortBuffer.height = 4;
  shortBuffer.pixels.assign(8, 0);
  EXPECT_FALSE(shortBuffer.savePng(dir / "short.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "short.png"));

  EXPECT_FALSE(RgbaImage::filled(1, 1, 0, 0, 0).savePng(dir / "no/such/folder/x.png"));

  RgbaImage kept = RgbaImage::filled(2, 2, 1, 2, 3);
  EXPECT_FALSE(kept.load(dir / "missing.png"));
  EXPECT_FALSE(kept.load(dir.file("junk.png", "not a picture")));
  EXPECT_EQ(kept.width, 2);
  EXPECT_EQ(kept.pixels, RgbaImage::filled(2, 2, 1, 2, 3).pixels);
}

TEST(RgbaImage, LoadGivesRgbaForGreyFiles) {
  TempFolder dir;
  const uint8_t grey[] = {0, 100, 200, 255};
  ASSERT_TRUE(stbi_write_png((dir / "g.png").c_str(), 2, 2, 1, grey, 2));
  RgbaImage image;
  ASSERT_TRUE(image.load(dir / "g.png"));
  ASSERT_EQ(image.pixels.size(), 16u);
  EXPECT_EQ(pixelAt(image, 1, 0), (std::array<int, 4>{100, 100, 100, 255}));
  EXPECT_EQ(pixelAt(image, 0, 1), (std::array<int, 4>{200, 200, 200, 255}));
}

namespace {

void appendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A PNG of noise beside smooth ramps, every row written with that filter
// (-1: the writer's choice).
std::vector<uint8_t> pngOf(int w, int h, int comp, int filter) {
  std::mt19937 rng(uint32_t(w * 131 + h * 7 + comp));
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(comp));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (i / size_t(comp)) % 5 < 2 ? uint8_t(rng()) : uint8_t(i * 3 + i / 97);
  stbi_write_force_png_filter = filter;
  std::vector<uint8_t> png;
  stbi_write_png_to_func(appendBytes, &png, w, h, comp, pixels.data(), w * comp);
  stbi_write_force_png_filter = -1;
  return png;
}

// decodeImage gives what stb_image gives: the same pixels, or a failure
// where it fails, leaving the image as it was.
void expectAsStbImage(const std::vector<uint8_t>& png, const std::string& what) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* data = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &channels, 4);
  RgbaImage image = RgbaImage::filled(1, 1, 9, 9, 9);
  const bool decoded = decodeImage(png, image);
  EXPECT_EQ(decoded, data != nullptr) << what;
  if (data && decoded) {
    EXPECT_EQ(image.width, w) << what;
    EXPECT_EQ(image.height, h) << what;
    EXPECT_EQ(image.pixels, std::vector<uint8_t>(data, data + size_t(w) * size_t(h) * 4)) << what;
  } else if (!decoded) {
    EXPECT_EQ(image.pixels, RgbaImage::filled(1, 1, 9, 9, 9).pixels) << what;
  }
  stbi_image_free(data);
}

// The chunk of that type cut out of a PNG (type "" : none).
std::vector<uint8_t> withoutChunk(std::vector<uint8_t> png, const char* type) {
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 |
                          size_t(png[at + 2]) << 8 | size_t(png[at + 3]);
    if (std::memcmp(&png[at + 4], type, 4) == 0) {
      png.erase(png.begin() + ptrdiff_t(at), png.begin() + ptrdiff_t(at + 12 + length));
      break;
    }
    at += 12 + length;
  }
  return png;
}

}  // namespace

TEST(RgbaImage, DecodeGivesWhatStbImageGives) {
  for (const auto [w, h] : {std::pair{1, 1}, {7, 3}, {64, 37}})
    for (const int comp : {1, 2, 3, 4})
      for (const int filter : {-1, 0, 1, 2, 3, 4})
        expectAsStbImage(pngOf(w, h, comp, filter), std::to_string(w) + "x" + std::to_string(h) +
                                                        " comp " + std::to_string(comp) +
                                                        " filter " + std::to_string(filter));

  // Broken or unusual files are read, or refused, as stb_image reads them.
  const std::vector<uint8_t> png = pngOf(64, 37, 3, -1);
  std::vector<uint8_t> truncated(png.begin(), png.begin() + ptrdiff_t(png.size() / 2));
  expectAsStbImage(truncated, "truncated");
  expectAsStbImage(withoutChunk(png, "IEND"), "no IEND");
  std::vector<uint8_t> badChecksum = png;
  badChecksum[badChecksum.size() - 12 - 5] ^= 0x5A;  // the zlib stream's Adler-32
  expectAsStbImage(badChecksum, "bad Adler-32");
  std::vector<uint8_t> badFilter = png;
  badFilter[8 + 25 + 8 + 2] ^= 0x80;  // inside the first IDAT
  expectAsStbImage(badFilter, "damaged data");
  // A transparent colour for an RGB file.
  std::vector<uint8_t> transparent = png;
  const uint8_t trns[] = {0, 0, 0, 6, 't', 'R', 'N', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  transparent.insert(transparent.begin() + 8 + 25, std::begin(trns), std::end(trns));
  expectAsStbImage(transparent, "tRNS");
  std::vector<uint8_t> text = png;
  const uint8_t note[] = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 0, 0, 0, 0};
  text.insert(text.begin() + 8 + 25, std::begin(note), std::end(note));
  expectAsStbImage(text, "tEXt");
  // A chunk stb_image takes as critical and does not know: a type whose
  // first byte has no lower-case bit, a letter or not.
  for (const char* type : {"QUUX", "\x01ogo", "@bcd"}) {
    std::vector<uint8_t> unknown = png;
    const uint8_t empty[] = {
        0, 0, 0, 0, uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3]),
        0, 0, 0, 0};
    unknown.insert(unknown.begin() + 8 + 25, std::begin(empty), std::end(empty));
    expectAsStbImage(unknown, type);
  }
}

TEST(RasterStroke, ZeroLengthSegmentDrawsADisc) {
  RgbaImage image = RgbaImage::filled(20, 20, 0, 0, 0, 0);
  rasterStrokeSegment(image, {10.5f, 10.5f}, {10.5f, 10.5f}, 2.0f, {1.0f, 0.0f, 0.0f});
  EXPECT_EQ(pixelAt(image, 10, 10), (std::array<int, 4>{255, 0, 0, 255}));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const float dx = x + 0.5f - 10.5f, dy = y + 0.5f - 10.5f;
      if (dx * dx + dy * dy >= 2.5f * 2.5f) {
        EXPECT_EQ(pixelAt(image, x, y), (std::array<int, 4>{0, 0, 0, 0})) << x << "," << y;
      }
    }
}

TEST(RasterStroke, HalfCoverageRowsAndClipping) {
  RgbaImage image = RgbaImage::filled(12, 10, 0, 0, 0);
  rasterStrokeSegment(image, {0.0f, 5.0f}, {10.0f, 5.0f}, 0.5f, {1.0f, 1.0f, 1.0f});
  // Rows 4 and 5 lie 0.5 from the line: half covered, not fully white.
  EXPECT_EQ(pixelAt(image, 5, 4), (std::array<int, 4>{128, 128, 128, 255}));
  EXPECT_EQ(pixelAt(image, 5, 5), (std::array<int, 4>{128, 128, 128, 255}));
  EXPECT_EQ(pixelAt(image, 5, 3), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixelAt(image, 5, 6), (std::array<int, 4>{0, 0, 0, 255}));

  // Strokes beyond or across the edges are clipped; far or non-finite
  // coordinates change nothing and do not fault.
  const RgbaImage before = image;
  rasterStrokeSegment(image, {-50.0f, -50.0f}, {-40.0f, -45.0f}, 3.0f, {1.0f, 0.0f, 0.0f});
  rasterStrokeSegment(image, {500.0f, 5.0f}, {600.0f, 5.0f}, 3.0f, {1.0f, 0.0f, 0.0f});
  rasterStrokeSegment(image, {1e30f, 1e30f}, {2e30f, 2e30f}, 3.0f, {1.0f, 0.0f, 0.0f});
  rasterStrokeSegment(image, {NAN, 1.0f}, {2.0f, NAN}, 3.0f, {1.0f, 0.0f, 0.0f});
  EXPECT_EQ(image.pixels, before.pixels);
  rasterStrokeSegment(image, {-5.0f, 0.5f}, {50.0f, 0.5f}, 1.0f, {1.0f, 0.0f, 0.0f});
  EXPECT_EQ(pixelAt(image, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(image, 11, 0), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(RasterStroke, SameColourIsLeftAlone) {
  // Already white, partly covered: unchanged (alpha too).
  RgbaImage image = RgbaImage::filled(10, 10, 255, 255, 255, 90);
  const RgbaImage before = image;
  rasterStrokeSegment(image, {1.0f, 1.0f}, {8.0f, 7.3f}, 1.2f, {1.0f, 1.0f, 1.0f});
  EXPECT_EQ(image.pixels, before.pixels);
  // Within 0.02 of the colour counts as the same; 5/255 away does not.
  RgbaImage near = RgbaImage::filled(1, 1, 253, 253, 253, 90);
  rasterStrokeSegment(near, {0.5f, 0.5f}, {0.5f, 0.5f}, 2.0f, {1.0f, 1.0f, 1.0f});
  EXPECT_EQ(pixelAt(near, 0, 0), (std::array<int, 4>{253, 253, 253, 90}));
  RgbaImage far = RgbaImage::filled(1, 1, 250, 250, 250, 90);
  rasterStrokeSegment(far, {0.5f, 0.5f}, {0.5f, 0.5f}, 2.0f, {1.0f, 1.0f, 1.0f});
  EXPECT_EQ(pixelAt(far, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
  // The alpha factor scales the blend.
  RgbaImage faint = RgbaImage::filled(1, 1, 0, 0, 0);
  rasterStrokeSegment(faint, {0.5f, 0.5f}, {0.5f, 0.5f}, 2.0f, {1.0f, 1.0f, 1.0f}, 0.25f);
  EXPECT_EQ(pixelAt(faint, 0, 0), (std::array<int, 4>{64, 64, 64, 255}));
}

TEST(CoverFit, CropsTheLongSideAndScales) {
  // Every source pixel carries its column and row.
  RgbaImage source = RgbaImage::filled(100, 50, 0, 0, 0);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) {
      source.pixels[(y * 100 + x) * 4 + 0] = static_cast<uint8_t>(x);
      source.pixels[(y * 100 + x) * 4 + 1] = static_cast<uint8_t>(y);
    }
  const RgbaImage square = coverFitImage(source, 50, 50);
  ASSERT_EQ(square.width, 50);
  ASSERT_EQ(square.height, 50);
  EXPECT_EQ(pixelAt(square, 0, 0)[0], 25);
  EXPECT_EQ(pixelAt(square, 49, 0)[0], 74);
  EXPECT_EQ(pixelAt(square, 0, 49)[1], 49);

  const RgbaImage doubled = coverFitImage(source, 200, 100);
  for (int y = 0; y < 100; y += 7)
    for (int x = 0; x < 200; x += 3) {
      EXPECT_EQ(pixelAt(doubled, x, y)[0], x / 2);
      EXPECT_EQ(pixelAt(doubled, x, y)[1], y / 2);
    }

  const RgbaImage one = coverFitImage(RgbaImage::filled(1, 1, 9, 8, 7, 6), 3, 2);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(pixelAt(one, i % 3, i / 3), (std::array<int, 4>{9, 8, 7, 6}));
}
