/*
 * Builds small TIFF files in memory and checks what readTiff makes of them. Most cases start from
 * a sound image made by tiffImage, change its fields or blocks, serialise it with bytes() and pass
 * the result to readTiffBytes. The elevation flag decides which output is checked: false gives
 * RGBA bytes in pixels, true gives floats in heights, with NaN where there is no value. Refusals
 * are compared by their exact message, so a case also fails when a different check turns the file
 * away first.
 */
#include "import/tiff_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "import/underlay_fixtures.h"

using namespace tarvane;

namespace {

// The elevation flag selects heights over RGBA pixels. Error may stay null where a test needs only
// the result.
bool readTiffBytes(const std::vector<uint8_t>& bytes, bool elevation, UnderlayRaster& out,
                   std::string* error = nullptr) {
  return readTiff(TiffReader(bytes), elevation, out, error);
}

// The byte order given here must match the big flag of the TiffBuild that takes the bytes; the
// builder receives them as finished data.
std::vector<uint8_t> u16Samples(std::vector<uint16_t> values, bool big = false) {
  std::vector<uint8_t> out;
  for (uint16_t v : values) tiffPutSample(out, v, big);
  return out;
}

std::vector<uint8_t> f32Samples(std::vector<float> values, bool big = false) {
  std::vector<uint8_t> out;
  for (float v : values) tiffPutSample(out, v, big);
  return out;
}

// A file whose directory claims what the test says; a strip of 4 bytes.
std::vector<uint8_t> tiffWith(const std::function<void(TiffBuild&)>& edit) {
  // The base is a valid 2 x 2 image of 8-bit grey, so whatever the reader refuses comes from the
  // edit alone.
  TiffBuild b = tiffImage(2, 2, 8, 1, {1, 2, 3, 4});
  edit(b);
  return b.bytes();
}

// Replaces the field in place, so the directory never gets a second entry for a tag the base image
// already has, and the order of the fields stays as it was. Only a missing tag is added.
void setTiffField(TiffBuild& b, uint16_t tag, uint16_t type, std::vector<double> values) {
  for (auto& f : b.fields)
    if (f.tag == tag) {
      f.type = type;
      f.values = std::move(values);
      return;
    }
  b.set(tag, type, std::move(values));
}

}  // namespace

TEST(TiffReader, Refusals) {
  auto header = [](std::string text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  // Byte 2 is the low byte of the version in a little-endian header: 42 is classic TIFF, 43
  // BigTIFF. The rest of the file stays valid.
  auto version = [](uint8_t v) {
    auto bytes = tiffWith([](TiffBuild&) {});
    bytes[2] = v;
    return bytes;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"seven bytes", header("II*\0\x08\0\0"), "not a TIFF file"},
      {"mixed order", header(std::string("IM*\0\x08\0\0\0", 8)), "not a TIFF file"},
      {"text", header("hello, this is not an image at all"), "not a TIFF file"},
      {"version 41", version(41), "not a TIFF file"},
      {"BigTIFF", version(43),
       "BigTIFF is not supported: save it as a classic GeoTIFF (gdal_translate -co BIGTIFF=NO)"},
      {"directory past the end", header(std::string("II*\0\xff\0\0\0", 8)),
       "damaged TIFF (no image directory)"},
      {"no width", tiffWith([](TiffBuild& b) { setTiffField(b, 256, 4, {0}); }),
       "TIFF without a size"},
      {"over 400 megapixels", tiffWith([](TiffBuild& b) {
         // 20,001 x 20,000 is 400,020,000 pixels, just over the limit. The later cases of 20,000 x
         // 20,000 sit exactly on it, pass this check and reach the ones behind it.
         setTiffField(b, 256, 4, {20001});
         setTiffField(b, 257, 4, {20000});
       }),
       "image too large (over 400 megapixels)"},
      {"planar", tiffWith([](TiffBuild& b) {
         // The planar layout differs from the interleaved one only with several samples a pixel,
         // so the case sets three of them as well.
         setTiffField(b, 277, 3, {3});
         setTiffField(b, 284, 3, {2});
       }),
       "planar TIFF layout is not supported (use -co INTERLEAVE=PIXEL)"},
      {"4 bits", tiffWith([](TiffBuild& b) { setTiffField(b, 258, 3, {4}); }),
       "unsupported sample size (4 bits)"},
      {"half floats", tiffWith([](TiffBuild& b) {
         // 16 bits alone are accepted for integers; it is the sample format 3, floating point,
         // that makes this size unsupported.
         setTiffField(b, 258, 3, {16});
         setTiffField(b, 339, 3, {3});
       }),
       "unsupported sample size (16 bits)"},
      {"JPEG", tiffWith([](TiffBuild& b) { setTiffField(b, 259, 3, {7}); }),
       "JPEG-compressed TIFF is not supported: use -co COMPRESS=DEFLATE or LZW"},
      {"ZSTD", tiffWith([](TiffBuild& b) { setTiffField(b, 259, 3, {50000}); }),
       "unsupported TIFF compression (50000)"},
      {"no offsets", tiffWith([](TiffBuild& b) { b.blocks.clear(); }),
       "damaged TIFF (no image data)"},
      {"no rows a strip", tiffWith([](TiffBuild& b) { setTiffField(b, 278, 4, {0}); }),
       "damaged TIFF (no image data)"},
      {"no samples a pixel", tiffWith([](TiffBuild& b) { setTiffField(b, 277, 3, {0}); }),
       "damaged TIFF (no image data)"},
      // SamplesPerPixel of a type that holds no number, over 400 megapixels.
      {"samples of no type", tiffWith([](TiffBuild& b) {
         setTiffField(b, 256, 4, {20000});
         setTiffField(b, 257, 4, {20000});
         setTiffField(b, 278, 4, {20000});
         setTiffField(b, 277, 13, {1});
       }),
       "damaged TIFF (no image data)"},
      // A few hundred bytes declaring tiles of 100,000 x 100,000 samples.
      {"huge tiles", tiffWith([](TiffBuild& b) {
         // The image itself is small. One tile would be 10,000,000,000 bytes, more than 32 bits
         // can count, so the size of a block has to be worked out in a wider type.
         setTiffField(b, 256, 4, {1000});
         setTiffField(b, 257, 4, {1000});
         b.tiled = true;
         b.set(322, 4, {100000}).set(323, 4, {100000});
       }),
       "damaged TIFF (no image data)"},
      // One strip of 20,000 x 20,000 doubles: 3.2 GB in one block.
      {"block over 2 GiB", tiffWith([](TiffBuild& b) {
         // 20,000 x 20,000 x 8 is 3,200,000,000 bytes against a limit of 2,147,483,648. The pixel
         // count is still allowed, so only the block limit can refuse it.
         setTiffField(b, 256, 4, {20000});
         setTiffField(b, 257, 4, {20000});
         setTiffField(b, 278, 4, {20000});
         setTiffField(b, 258, 3, {64});
         setTiffField(b, 339, 3, {3});
       }),
       "damaged TIFF (no image data)"},
      // Two doubles a pixel over 400 megapixels in 256 x 256 tiles: 6.5 GB of blocks.
      {"blocks over 4 GiB together", tiffWith([](TiffBuild& b) {
         // Each tile is 256 x 256 x 2 x 8 bytes, exactly 1 MiB, and passes the block limit. It
         // takes 79 x 79 = 6,241 of them to cover the image, so only the sum over all blocks is
         // too large.
         setTiffField(b, 256, 4, {20000});
         setTiffField(b, 257, 4, {20000});
         setTiffField(b, 277, 3, {2});
         setTiffField(b, 258, 3, {64, 64});
         setTiffField(b, 339, 3, {3, 3});
         b.tiled = true;
         b.set(322, 4, {256}).set(323, 4, {256});
       }),
       "damaged TIFF (no image data)"},
      // 400 megapixels of LZW in one strip of 10 bytes: LZW cannot grow
      // 10 bytes into more than some 26 KB.
      {"20000 x 20000 in 10 bytes", tiffWith([](TiffBuild& b) {
         // The strip would have to yield 400,000,000 bytes. Its first nine bits are a valid Clear
         // code, so the refusal has to come from comparing sizes before anything is decoded.
         setTiffField(b, 256, 4, {20000});
         setTiffField(b, 257, 4, {20000});
         setTiffField(b, 278, 4, {20000});
         setTiffField(b, 259, 3, {5});
         b.blocks = {{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
       }),
       "damaged TIFF (its strips hold too little data)"},
      // A small image of 65,535 samples a pixel in PackBits: 1.9 GB of
      // samples from a few hundred bytes.
      {"37 x 769 of 65535 samples", tiffWith([](TiffBuild& b) {
         // At 65,535 samples the strip is 37 x 769 x 65,535 = 1,864,667,355 bytes, still below the
         // 2 GiB block limit. PackBits yields at most 128 bytes from two, so these 300 give no
         // more than 19,200, and the check on the amount of data must catch it.
         setTiffField(b, 256, 4, {37});
         setTiffField(b, 257, 4, {769});
         setTiffField(b, 278, 4, {769});
         setTiffField(b, 277, 9, {196867});
         setTiffField(b, 259, 3, {32773});
         b.withCounts = false;
         b.blocks = {std::vector<uint8_t>(300, 0x81)};
       }),
       "damaged TIFF (its strips hold too little data)"},
      // 65303 x 1573 samples of 16 bits, raw, in one strip of a kilobyte.
      {"one short raw strip", tiffWith([](TiffBuild& b) {
         // Raw data cannot grow: 65,303 x 1,573 x 2 is 205,443,238 bytes, and the strip has 1,343.
         setTiffField(b, 256, 4, {65303});
         setTiffField(b, 257, 4, {1573});
         setTiffField(b, 278, 4, {1573});
         setTiffField(b, 258, 3, {16});
         b.blocks = {std::vector<uint8_t>(1343, 7)};
       }),
       "damaged TIFF (its strips hold too little data)"},
      {"offset past the end", tiffWith([](TiffBuild& b) {
         // With the blocks cleared, the offset set by hand is the only one in the file. The count
         // of 4 is right for the image, so the offset alone is at fault.
         b.blocks.clear();
         b.set(273, 4, {1e6}).set(279, 4, {4});
       }),
       "damaged TIFF (data past the end)"},
      {"count past the end", tiffWith([](TiffBuild& b) {
         // The builder leaves the byte counts out, which makes room for a false one. Here the
         // offset is valid and the count runs past the end.
         b.withCounts = false;
         b.set(279, 4, {1e6});
       }),
       "damaged TIFF (data past the end)"},
      {"bad LZW", tiffWith([](TiffBuild& b) {
         // Read in nine-bit codes from the top, the three bytes are 100000000 (256) and 100000010
         // (258). They are enough data for four pixels, so the decoder is reached and reports the
         // damage itself.
         setTiffField(b, 259, 3, {5});
         b.blocks = {{0x80, 0x40, 0x80}};  // Clear, then 258 without a previous string
       }),
       "damaged LZW data"},
      {"bad Deflate", tiffWith([](TiffBuild& b) {
         // A zlib stream has 8 in the low four bits of its first byte; this one has 1, so
         // inflating fails at the header.
         setTiffField(b, 259, 3, {8});
         b.blocks = {{1, 2, 3, 4, 5}};
       }),
       "damaged Deflate data"},
  };
  for (const auto& c : cases) {
    // A damaged file must be refused with the same words whether it is read as an image or as
    // heights.
    for (bool elevation : {false, true}) {
      UnderlayRaster out;
      std::string error;
      EXPECT_FALSE(readTiffBytes(c.bytes, elevation, out, &error)) << c.name;
      EXPECT_EQ(error, c.message) << c.name;
    }
  }
}

TEST(TiffReader, ImagePixelsBySampleKind) {
  const struct {
    const char* name;
    // The last two arguments of tiffImage are the samples a pixel and the photometric value: 0 for
    // white is zero, 1 for grey, 2 for RGB, 3 for a palette.
    TiffBuild build;
    // Wider samples are scaled to 8 bits: 257 gives 1, 32896 gives 128, and a float of 0.5 gives
    // 127, with 2.0 clamped to 255. White is zero inverts, so 200 becomes 55. Without an alpha
    // sample the alpha is 255.
    std::vector<uint8_t> rgba;  // of the first two pixels
    // Whether the image might be an elevation model: among these cases, the single-sample grey
    // ones of 16 bits and of floats. 8-bit grey and 16-bit RGB are not.
    bool candidate;
  } cases[] = {
      {"8-bit grey", tiffImage(2, 1, 8, 1, {0, 200}), {0, 0, 0, 255, 200, 200, 200, 255}, false},
      {"16-bit grey",
       tiffImage(2, 1, 16, 1, u16Samples({65535, 257})),
       {255, 255, 255, 255, 1, 1, 1, 255},
       true},
      {"float grey",
       tiffImage(2, 1, 32, 3, f32Samples({0.5f, 2.0f})),
       {127, 127, 127, 255, 255, 255, 255, 255},
       true},
      {"white is zero",
       tiffImage(2, 1, 8, 1, {0, 200}, 1, 0),
       {255, 255, 255, 255, 55, 55, 55, 255},
       false},
      {"grey and alpha",
       tiffImage(2, 1, 8, 1, {10, 20, 30, 40}, 2),
       {10, 10, 10, 20, 30, 30, 30, 40},
       false},
      {"RGB", tiffImage(2, 1, 8, 1, {1, 2, 3, 4, 5, 6}, 3, 2), {1, 2, 3, 255, 4, 5, 6, 255}, false},
      {"RGBA and a fifth sample",
       tiffImage(2, 1, 8, 1, {1, 2, 3, 4, 9, 5, 6, 7, 8, 9}, 5, 2),
       {1, 2, 3, 4, 5, 6, 7, 8},
       false},
      {"16-bit RGB",
       tiffImage(2, 1, 16, 1, u16Samples({0, 32896, 65535, 65535, 0, 0}), 3, 2),
       {0, 128, 255, 255, 255, 0, 0, 255},
       false},
  };
  for (const auto& c : cases) {
    UnderlayRaster out;
    ASSERT_TRUE(readTiffBytes(c.build.bytes(), false, out)) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(out.pixels.begin(), out.pixels.begin() + 8), c.rgba) << c.name;
    EXPECT_EQ(out.elevationCandidate, c.candidate) << c.name;
  }
}

TEST(TiffReader, PaletteColours) {
  // 8-bit indices; the ColorMap holds 256 reds, then greens, then blues.
  std::vector<double> map(768, 0);
  // Map entries are 16-bit whatever the size of the index, so full colour is 65535, and 32896
  // comes out as 128.
  map[1] = 65535;        // index 1 red
  map[256 + 2] = 32896;  // index 2 half green
  map[512 + 3] = 65535;  // index 3 blue
  TiffBuild b = tiffImage(4, 1, 8, 1, {0, 1, 2, 3}, 1, 3);
  b.set(320, 3, map);
  UnderlayRaster out;
  ASSERT_TRUE(readTiffBytes(b.bytes(), false, out));
  EXPECT_EQ(out.pixels,
            (std::vector<uint8_t>{0, 0, 0, 255, 255, 0, 0, 255, 0, 128, 0, 255, 0, 0, 255, 255}));
  // 16-bit palette images are no elevation models either.
  TiffBuild wide = tiffImage(1, 1, 16, 1, u16Samples({0}), 1, 3);
  // A 16-bit index needs 65,536 entries for each of the three colours. The same samples as plain
  // grey would be a candidate, so the palette alone makes the difference.
  wide.set(320, 3, std::vector<double>(3 * 65536, 0));
  ASSERT_TRUE(readTiffBytes(wide.bytes(), false, out));
  EXPECT_FALSE(out.elevationCandidate);
}

// A sparse file's empty block leaves its pixels at the fill, at no cost
// (its other, compressed, blocks could hold the whole image).
TEST(TiffReader, EmptyBlocksKeepTheFill) {
  // Four bytes of PackBits: the 2 announces three literal bytes, 1, 2 and 3, which fill the first
  // row.
  TiffBuild b = tiffImage(3, 2, 8, 1, {2, 1, 2, 3});
  setTiffField(b, 259, 3, {32773});
  // One row a strip splits the image in two, so the empty block added below stands for the second
  // row.
  setTiffField(b, 278, 4, {1});
  b.blocks.push_back({});
  UnderlayRaster out;
  ASSERT_TRUE(readTiffBytes(b.bytes(), false, out));
  EXPECT_EQ(out.pixels[4 * 2], 3);
  // First byte of the second row: images are filled with 255, heights with NaN.
  EXPECT_EQ(out.pixels[4 * 3], 255);
  ASSERT_TRUE(readTiffBytes(b.bytes(), true, out));
  EXPECT_EQ(out.heights[2], 3.0f);
  EXPECT_TRUE(std::isnan(out.heights[3]));
}

TEST(TiffReader, StripsAndTilesCoverOnlyTheImage) {
  // Rows per strip past the image: one strip of the image's height.
  TiffBuild strip = tiffImage(3, 2, 8, 1, {1, 2, 3, 4, 5, 6});
  // Only the image's two rows may be asked of the strip. Taking 1,000 rows at their word would
  // demand 3,000 bytes from a strip of 6.
  setTiffField(strip, 278, 4, {1000});
  // 5 x 3 pixels in tiles of 4 x 2: the right and lower tiles reach past the edges.
  TiffBuild tiled = tiffImage(5, 3, 8, 1, {});
  // Erases by position, so it depends on the order in which tiffImage adds its fields. A new field
  // ahead of this one would make it remove the wrong tag.
  tiled.fields.erase(tiled.fields.begin() + 6);  // RowsPerStrip
  tiled.tiled = true;
  tiled.set(322, 4, {4}).set(323, 4, {2});
  // Two tiles across and two down, each stored in full. The 99s are padding outside the image; one
  // of them among the heights means a tile was not cut at the edge.
  tiled.blocks = {{1, 2, 3, 4, 6, 7, 8, 9},
                  {5, 99, 99, 99, 10, 99, 99, 99},
                  {11, 12, 13, 14, 99, 99, 99, 99},
                  {15, 99, 99, 99, 99, 99, 99, 99}};
  // No StripByteCounts: each strip runs to the end of the file.
  TiffBuild uncounted = tiffImage(2, 2, 8, 1, {1, 2, 3, 4});
  uncounted.withCounts = false;
  const struct {
    const char* name;
    TiffBuild build;
    std::vector<float> heights;
  } cases[] = {
      {"long strip", strip, {1, 2, 3, 4, 5, 6}},
      {"edge tiles", tiled, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"no byte counts", uncounted, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    UnderlayRaster out;
    std::string error;
    ASSERT_TRUE(readTiffBytes(c.build.bytes(), true, out, &error)) << c.name << ": " << error;
    EXPECT_EQ(out.heights, c.heights) << c.name;
  }
}

TEST(TiffReader, NoDataAndFarBelowBecomeNaN) {
  // The first value equals the no-data text and becomes NaN. The second is below -100,000 and
  // becomes NaN without any tag; exactly -100,000 is kept, so the bound is exclusive.
  TiffBuild b = tiffImage(4, 1, 32, 3, f32Samples({-9999.0f, -100001.0f, -100000.0f, 12.5f}));
  b.text(42113, "-9999");
  UnderlayRaster out;
  ASSERT_TRUE(readTiffBytes(b.bytes(), true, out));
  EXPECT_TRUE(std::isnan(out.heights[0]));
  EXPECT_TRUE(std::isnan(out.heights[1]));
  EXPECT_EQ(out.heights[2], -100000.0f);
  EXPECT_EQ(out.heights[3], 12.5f);
  // A no-data tag that is not text counts for nothing.
  TiffBuild numeric = tiffImage(1, 1, 32, 3, f32Samples({-9999.0f}));
  // Type 12 is a double, while the no-data value is expected as text, so the matching sample stays
  // a height.
  numeric.set(42113, 12, {-9999.0});
  ASSERT_TRUE(readTiffBytes(numeric.bytes(), true, out));
  EXPECT_EQ(out.heights[0], -9999.0f);
}

TEST(TiffReader, Georeference) {
  // Ties pixel (0, 0) to x = 500000, y = 5400000.
  const std::vector<double> tie = {0, 0, 0, 500000, 5400000, 0};
  // Pixel sizes of 2 across and 3 down, both positive in the file. Rows run southwards, so the
  // transform holds -3.
  const std::vector<double> scale = {2, 3, 0};
  // Builds a key directory: a header whose fourth number is the count of keys, then four numbers
  // for each key, namely its id, where the value is stored (0 for in place), how many values, and
  // the value. The input must be a multiple of four long.
  auto keys = [](std::vector<double> k) {
    std::vector<double> v = {1, 1, 0, double(k.size() / 4)};
    v.insert(v.end(), k.begin(), k.end());
    return v;
  };
  const struct {
    const char* name;
    std::vector<TiffBuild::Field> fields;
    bool georeferenced;
    // x = g0 + column * g1 + row * g2, and y = g3 + column * g4 + row * g5. A tie at pixel (1, 2)
    // to (100, 200) moves the origin to 100 - 1 * 2 = 98 and 200 + 2 * 3 = 206. Where a pixel is a
    // point, the origin moves half a pixel: 500000 - 1 = 499999 and 5400000 + 1.5 = 5400001.5.
    std::array<double, 6> g;
    // 0 when no code applies. A projected code (key 3072) counts unless it is 32767, user-defined.
    // The geographic code (key 2048) stands in only on a geographic model (key 1024 is 2); on a
    // projected model it would name the wrong system, so the result is 0.
    int32_t epsg;
  } cases[] = {
      {"none", {}, false, {0, 1, 0, 0, 0, -1}, 0},
      {"tie point and scale",
       {{33922, 12, tie}, {33550, 12, scale}, {34735, 3, keys({1024, 0, 1, 1, 3072, 0, 1, 25832})}},
       true,
       {500000, 2, 0, 5400000, 0, -3},
       25832},
      {"tie point at pixel (1, 2)",
       {{33922, 12, {1, 2, 0, 100, 200, 0}}, {33550, 12, scale}},
       true,
       {98, 2, 0, 206, 0, -3},
       0},
      {"tie point without a scale", {{33922, 12, tie}}, true, {500000, 1, 0, 5400000, 0, -1}, 0},
      {"pixel is point",
       {{33922, 12, tie}, {33550, 12, scale}, {34735, 3, keys({1025, 0, 1, 2})}},
       true,
       {499999, 2, 0, 5400001.5, 0, -3},
       0},
      {"pixel is area",
       {{33922, 12, tie}, {33550, 12, scale}, {34735, 3, keys({1025, 0, 1, 1})}},
       true,
       {500000, 2, 0, 5400000, 0, -3},
       0},
      {"transformation matrix wins",
       {{33922, 12, tie},
        {34264, 12, {2, 0.5, 0, 10, 0.25, -2, 0, 20, 0, 0, 0, 0, 0, 0, 0, 1}},
        {34735, 3, keys({1024, 0, 1, 2, 2048, 0, 1, 4326})}},
       true,
       {10, 2, 0.5, 20, 0.25, -2},
       4326},
      {"user-defined projection on a geographic model",
       {{33922, 12, tie}, {34735, 3, keys({1024, 0, 1, 2, 3072, 0, 1, 32767, 2048, 0, 1, 4326})}},
       true,
       {500000, 1, 0, 5400000, 0, -1},
       4326},
      {"user-defined projection on a projected model",
       {{33922, 12, tie}, {34735, 3, keys({1024, 0, 1, 1, 3072, 0, 1, 32767, 2048, 0, 1, 4326})}},
       true,
       {500000, 1, 0, 5400000, 0, -1},
       0},
      {"a key stored in another tag is skipped",
       {{33922, 12, tie}, {34735, 3, keys({3072, 34736, 1, 0})}},
       true,
       {500000, 1, 0, 5400000, 0, -1},
       0},
      {"more keys declared than present",
       {{33922, 12, tie}, {34735, 3, {1, 1, 0, 1000, 3072, 0, 1, 25833}}},
       true,
       {500000, 1, 0, 5400000, 0, -1},
       25833},
      {"numbers that are no SHORTs stand for nothing",
       {{33922, 12, tie},
        {34735, 12, keys({-20224, 0, 1, 2, 3072, -1, 1, 25832, 3072, 0, 1, 1e12})}},
       true,
       {500000, 1, 0, 5400000, 0, -1},
       0},
      {"a key count that is no SHORT",
       {{33922, 12, tie}, {34735, 12, {1, 1, 0, -3, 3072, 0, 1, 25832}}},
       true,
       {500000, 1, 0, 5400000, 0, -1},
       0},
  };
  for (const auto& c : cases) {
    TiffBuild b = tiffImage(2, 2, 8, 1, {1, 2, 3, 4});
    for (const auto& f : c.fields) b.fields.push_back(f);
    UnderlayRaster out;
    ASSERT_TRUE(readTiffBytes(b.bytes(), false, out)) << c.name;
    EXPECT_EQ(out.georeferenced, c.georeferenced) << c.name;
    for (int k = 0; k < 6; ++k)
      EXPECT_DOUBLE_EQ(out.geoTransform[k], c.g[k]) << c.name << " g" << k;
    EXPECT_EQ(out.epsg, c.epsg) << c.name;
  }
}

TEST(TiffReader, BigEndianTwinsDecodeAlike) {
  // Horizontal differencing of 16-bit samples: each stored as the step from its left neighbour.
  const std::vector<uint16_t> values = {1000, 1003, 65535, 2, 7, 7};
  std::vector<uint16_t> diffs = values;
  // Each row starts with a full value, hence the skip at every third index. The second row 2, 7, 7
  // is stored as 2, 5, 0. Steps wrap at 16 bits, and the jump from 65535 to 2 crosses rows, so it
  // is never taken.
  for (size_t i = diffs.size() - 1; i > 0; --i)
    if (i % 3) diffs[i] = uint16_t(values[i] - values[i - 1]);
  // The floating-point predictor: byte planes, most significant first, then byte steps.
  const std::vector<float> floats = {0.125f, -3.5f, 1e-20f, 42.0f};
  std::vector<uint8_t> planes(16);
  for (size_t k = 0; k < 4; ++k) {
    uint32_t u;
    std::memcpy(&u, &floats[k], 4);
    // Shifting the bit pattern gives the most significant byte first on any host. Plane p holds
    // byte p of all four floats: 0.125f is 0x3E000000, so planes[0] is 0x3E and planes[4] is 0.
    for (int p = 0; p < 4; ++p) planes[p * 4 + k] = uint8_t(u >> (24 - 8 * p));
  }
  // Runs backwards because it works in place: each byte must lose its neighbour's original value,
  // and going forwards that neighbour would already be a difference.
  for (size_t i = planes.size() - 1; i > 0; --i) planes[i] = uint8_t(planes[i] - planes[i - 1]);
  for (bool big : {false, true}) {
    TiffBuild h = tiffImage(3, 2, 16, 1, u16Samples(diffs, big));
    // Must agree with the order passed to u16Samples above, or the samples would contradict the
    // header.
    h.big = big;
    h.set(317, 3, {2});
    UnderlayRaster out;
    ASSERT_TRUE(readTiffBytes(h.bytes(), true, out));
    EXPECT_EQ(out.heights, std::vector<float>(values.begin(), values.end())) << big;

    // The same bytes serve both byte orders, since this predictor stores its planes most
    // significant first whatever the header says.
    TiffBuild f = tiffImage(4, 1, 32, 3, planes);
    f.big = big;
    f.set(317, 3, {3});
    ASSERT_TRUE(readTiffBytes(f.bytes(), true, out));
    // Exact comparison is right here: undoing the predictor restores every bit, even of 1e-20f.
    EXPECT_EQ(out.heights, floats) << big;
  }
}

TEST(TiffReader, SampleHelpers) {
  const struct {
    double value;
    // Fractions are cut, not rounded: 200.7 gives 200. Signed samples share the unsigned scale, so
    // 32767 reaches only 127, and negative ones give 0.
    int32_t bits, format, expected;
  } cases[] = {
      {0.5, 32, 3, 127},   {2.0, 32, 3, 255},   {-1.0, 32, 3, 0}, {200.7, 8, 1, 200},
      {65535, 16, 1, 255}, {32767, 16, 2, 127}, {-5, 16, 2, 0},   {4294967295.0, 32, 1, 255},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sampleTo8Bit(c.value, c.bits, c.format), c.expected) << c.value << " " << c.bits;

  // One set of bytes read in several ways: two bytes are 0xfffe, which is -2 signed and 65534
  // unsigned. As eight bytes the upper half is zero, so even the signed reading is positive,
  // 4294967294.
  const uint8_t le[8] = {0xfe, 0xff, 0xff, 0xff, 0, 0, 0, 0};
  TiffReader r(std::span<const uint8_t>(le, 8));
  EXPECT_EQ(r.readSample(le, 2, 2), -2.0);
  EXPECT_EQ(r.readSample(le, 2, 1), 65534.0);
  EXPECT_EQ(r.readSample(le, 1, 2), -2.0);
  EXPECT_EQ(r.readSample(le, 8, 2), 4294967294.0);
  // Four bytes from offset 6 would need ten, and there are eight. The result is 0, not a partial
  // value.
  EXPECT_EQ(r.u32(6), 0u);  // past the end
  // Set only now, because the reads above rely on little-endian order. The same two bytes then
  // read as 0xfeff, 65279.
  r.bigEndian = true;
  EXPECT_EQ(r.readSample(le, 2, 1), 65279.0);
}
