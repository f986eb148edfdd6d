/*
 * Tests the DDS decoder and ModelTexture, which delivers pixels or encoded image bytes from raw
 * pixels, embedded bytes or a file. Most DDS inputs are assembled in memory by ddsFile, so a test
 * can set one header field or block bit and predict the decoded texel by hand. Others are written
 * by ImageMagick and compared with its own decode, and those checks are skipped where the tool is
 * absent. The ModelTexture tests then feed the same image through the different sources and expect
 * the same pixels, or check when bytes pass through unchanged and when they become a PNG.
 */
#include "render/model_texture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "render/rgba_image.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Writes the lowest byte first whatever the host's byte order: 124 becomes 7C 00 00 00. The vector
// must already reach at + 4 bytes.
void put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A DDS header (128 bytes) followed by the given data.
std::vector<uint8_t> ddsFile(int32_t width, int32_t height, uint32_t flags, const char* fourCc,
                             const std::vector<uint8_t>& data = {}, uint32_t bits = 0,
                             std::array<uint32_t, 4> masks = {}) {
  // The 128 bytes are the 4-byte magic plus a 124-byte header, the size stored at offset 4. Fields
  // that are not set stay zero.
  std::vector<uint8_t> d(128, 0);
  std::memcpy(d.data(), "DDS ", 4);
  put32(d, 4, 124);
  // Height comes before width in the header. The cast lets a test store a negative size: -4 goes
  // in as 0xFFFFFFFC.
  put32(d, 12, static_cast<uint32_t>(height));
  put32(d, 16, static_cast<uint32_t>(width));
  put32(d, 76, 32);
  put32(d, 80, flags);
  // Exactly four characters are copied, without a terminator. A null code leaves the field zero,
  // as the uncompressed cases need.
  if (fourCc) std::memcpy(&d[84], fourCc, 4);
  put32(d, 88, bits);
  for (int i = 0; i < 4; ++i) put32(d, 92 + 4 * i, masks[i]);
  d.insert(d.end(), data.begin(), data.end());
  return d;
}

// Pixels are row by row, four bytes each: (2, 1) in an image 3 wide starts at (1 x 3 + 2) x 4 =
// 20. Returning ints makes a failed comparison print numbers instead of characters.
std::array<int, 4> texel(const std::vector<uint8_t>& px, int w, int x, int y) {
  const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are written out
// before a test reads the file back.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(Dds, Bc1BlockModesAndWidening) {
  // c0 = c1 = white: three-colour mode, index 3 is transparent black.
  const uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xE4, 0xE4, 0xE4, 0xE4};  // indices 0,1,2,3
  uint8_t texels[64];
  // Each index byte 0xE4 is binary 11 10 01 00 and the lowest pair belongs to the leftmost texel,
  // so texel 3, at bytes 12 to 15, takes index 3.
  decodeBc1Block(block, texels, false);
  EXPECT_EQ((std::array<int, 4>{texels[0], texels[1], texels[2], texels[3]}),
            (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ((std::array<int, 4>{texels[12], texels[13], texels[14], texels[15]}),
            (std::array<int, 4>{0, 0, 0, 0}));
  // With the last argument true the block is read in four-colour mode even though c0 is not above
  // c1. Index 3 is then a mix of two whites, opaque instead of transparent.
  decodeBc1Block(block, texels, true);
  EXPECT_EQ(texels[15], 255);
  EXPECT_EQ(texels[12], 255);

  // 0x0821 (r = g = b = 1 in 5-6-5) widens to (8, 4, 8).
  const uint8_t low[8] = {0x21, 0x08, 0x00, 0x00, 0, 0, 0, 0};
  // Here c0 is above c1 and all indices are 0, so texel 0 is c0 itself. The widened values agree
  // with 255 / 31 = 8.2 for five bits and 255 / 63 = 4.05 for six.
  decodeBc1Block(low, texels, false);
  EXPECT_EQ((std::array<int, 4>{texels[0], texels[1], texels[2], texels[3]}),
            (std::array<int, 4>{8, 4, 8, 255}));
}

TEST(Dds, Dxt5AlphaPalettes) {
  struct Case {
    uint8_t a0, a1;
    std::array<int, 8> alphas;
  };
  // With a0 above a1 there are six steps in sevenths, rounded down: (6 x 255 + 0) / 7 = 218.6
  // gives 218. Otherwise there are four steps in fifths, such as 255 / 5 = 51, and the last two
  // entries are fixed at 0 and 255.
  const Case cases[] = {{255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
                        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}}};
  for (const Case& c : cases) {
    // Texels 0..7 take palette entries 0..7, texels 8..15 entry 0.
    std::vector<uint8_t> block(16, 0);
    block[0] = c.a0;
    block[1] = c.a1;
    uint64_t bits = 0;
    // Indices are three bits each, lowest first, so texel t sits at bit 3t. Texels 0 to 2 make the
    // first byte 0x88. Only 24 of the 48 bits are set, which leaves index 0 for texels 8 to 15.
    for (uint64_t t = 0; t < 8; ++t) bits |= t << (3 * t);
    for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
    std::vector<uint8_t> out;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(readDds(ddsFile(4, 4, 0x4, "DXT5", block), out, w, h));
    for (int t = 0; t < 8; ++t) EXPECT_EQ(texel(out, 4, t % 4, t / 4)[3], c.alphas[t]) << t;
    EXPECT_EQ(texel(out, 4, 3, 3)[3], c.alphas[0]);
  }
}

TEST(Dds, SizesAndDataLengths) {
  std::vector<uint8_t> out;
  int32_t w = 0, h = 0;
  // 5 x 3 needs 2 x 1 blocks: 16 bytes of data, 15 fail.
  EXPECT_TRUE(readDds(ddsFile(5, 3, 0x4, "DXT1", std::vector<uint8_t>(16, 0)), out, w, h));
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(out.size(), 5u * 3 * 4);
  EXPECT_FALSE(readDds(ddsFile(5, 3, 0x4, "DXT1", std::vector<uint8_t>(15, 0)), out, w, h));
  // 16385 texels need 4097 blocks of 8 bytes, and all of them are supplied. The refusal therefore
  // comes from the limit on the side length and not from missing data; 16384 is the largest side
  // accepted.
  EXPECT_FALSE(
      readDds(ddsFile(16385, 1, 0x4, "DXT1", std::vector<uint8_t>(4097 * 8, 0)), out, w, h));
  EXPECT_TRUE(
      readDds(ddsFile(16384, 1, 0x4, "DXT1", std::vector<uint8_t>(4096 * 8, 0)), out, w, h));
  EXPECT_EQ(w, 16384);

  struct Bad {
    const char* why;
    std::vector<uint8_t> file;
  };
  std::vector<uint8_t> badMagic = ddsFile(4, 4, 0x4, "DXT1", std::vector<uint8_t>(8, 0));
  badMagic[0] = 'X';
  // The entries for the unknown code, the 24-bit depth and the absent format carry enough data for
  // their size, so a length check alone cannot explain their failure. The short rgb entry is one
  // byte under 2 x 2 x 4 = 16.
  const Bad bad[] = {
      {"short", std::vector<uint8_t>(127, 0)},
      {"magic", badMagic},
      {"zero width", ddsFile(0, 4, 0x4, "DXT1", std::vector<uint8_t>(8, 0))},
      {"negative height", ddsFile(4, -4, 0x4, "DXT1", std::vector<uint8_t>(8, 0))},
      {"other code", ddsFile(4, 4, 0x4, "ATI2", std::vector<uint8_t>(16, 0))},
      {"24-bit", ddsFile(1, 1, 0x40, nullptr, std::vector<uint8_t>(4, 0), 24)},
      {"no format", ddsFile(1, 1, 0, nullptr, std::vector<uint8_t>(4, 0), 32)},
      {"short rgb", ddsFile(2, 2, 0x40, nullptr, std::vector<uint8_t>(15, 0), 32)},
  };
  for (const Bad& b : bad) EXPECT_FALSE(readDds(b.file, out, w, h)) << b.why;

  // A header claiming the largest size without data fails before any output is made.
  for (const char* code : {"DXT1", "DXT5"}) {
    // A fresh vector is needed because out still has capacity from the decodes above. The decoded
    // image would take 16384 x 16384 x 4 bytes, 1 GiB, so a capacity of 0 shows the data length is
    // checked before memory is taken.
    std::vector<uint8_t> none;
    EXPECT_FALSE(readDds(ddsFile(16384, 16384, 0x4, code), none, w, h));
    EXPECT_EQ(none.capacity(), 0u);
  }
  std::vector<uint8_t> none;
  EXPECT_FALSE(readDds(ddsFile(16384, 16384, 0x40, nullptr, {}, 32), none, w, h));
  EXPECT_EQ(none.capacity(), 0u);
}

TEST(Dds, UncompressedMasks) {
  // R, G, B from the third, second and first byte; no alpha flag.
  std::vector<uint8_t> out;
  int32_t w = 0, h = 0;
  // The bytes 1, 2, 3, 4 are read as the little-endian value 0x04030201, from which the mask
  // 0xFF0000 picks 3. The fourth mask is given but has no effect without its flag.
  ASSERT_TRUE(readDds(ddsFile(2, 1, 0x40, nullptr, {1, 2, 3, 4, 10, 20, 30, 40}, 32,
                              {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
                      out, w, h));
  EXPECT_EQ(texel(out, 2, 0, 0), (std::array<int, 4>{3, 2, 1, 255}));
  EXPECT_EQ(texel(out, 2, 1, 0), (std::array<int, 4>{30, 20, 10, 255}));
  // With the alpha flag the fourth byte is alpha; a full 32-bit mask scales
  // without overflow, a zero mask leaves 255.
  ASSERT_TRUE(readDds(ddsFile(2, 1, 0x41, nullptr, {1, 2, 3, 4, 0, 0, 0, 0x80}, 32,
                              {0xFFFFFFFF, 0, 0xFF, 0xFF000000}),
                      out, w, h));
  EXPECT_EQ(texel(out, 2, 0, 0), (std::array<int, 4>{3, 255, 1, 4}));
  // Red uses the whole value 0x80000000, scaled to 255 and rounded down: 127.5 becomes 127. The
  // product does not fit in 32 bits, so the scaling needs a wider type.
  EXPECT_EQ(texel(out, 2, 1, 0), (std::array<int, 4>{127, 255, 0, 128}));
}

// Files made by ImageMagick decode within 2 per channel of its own decode.
TEST(Dds, MatchesImageMagick) {
  const std::string convert = findTool("convert");
  if (convert.empty()) GTEST_SKIP() << "convert (imagemagick) is not installed";
  TempFolder dir;
  // Smooth gradients with a soft alpha edge: block compression keeps them
  // close. The files carry mipmaps; only the first image is read.
  RgbaImage source = RgbaImage::filled(37, 21, 0, 0, 0);
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      uint8_t* p = &source.pixels[(y * source.width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 6);
      p[1] = static_cast<uint8_t>(y * 11);
      p[2] = static_cast<uint8_t>(200 - x * 3);
      p[3] = static_cast<uint8_t>(255 - x * 5);
    }
  ASSERT_TRUE(source.savePng(dir / "in.png"));
  const std::string opaquePng = dir / "opaque.png";
  // DXT1 can store no soft alpha, so its case gets a copy with alpha forced to 255.
  RgbaImage opaque = source;
  for (size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
  ASSERT_TRUE(opaque.savePng(opaquePng));

  struct Case {
    const char* compression;
    std::string input;
  };
  const Case cases[] = {{"dxt1", opaquePng}, {"dxt5", dir / "in.png"}, {"none", dir / "in.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compression);
    const std::string dds = dir / (std::string(c.compression) + ".dds");
    const std::string back = dir / (std::string(c.compression) + ".png");
    ASSERT_TRUE(toolSucceeds(
        {convert, c.input, "-define", std::string("dds:compression=") + c.compression, dds}));
    // The reference is the DDS decoded again, not the source image, so compression loss does not
    // count towards the difference. The PNG32 prefix keeps an alpha channel in the output even for
    // an opaque image.
    ASSERT_TRUE(toolSucceeds({convert, dds, "PNG32:" + back}));
    RgbaImage reference;
    ASSERT_TRUE(reference.load(back));
    std::vector<uint8_t> out;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(readDds(readFileBytes(dds), out, w, h));
    ASSERT_EQ(w, reference.width);
    ASSERT_EQ(h, reference.height);
    int worst = 0;
    // The sizes asserted above make the two buffers equally long. Subtracting as int keeps
    // negative differences from wrapping.
    for (size_t i = 0; i < out.size(); ++i)
      worst = std::max(worst, std::abs(int(out[i]) - int(reference.pixels[i])));
    EXPECT_LE(worst, 2);

    // Through a texture file the same pixels come out, and as PNG bytes.
    ModelTexture texture;
    texture.filePath = dds;
    std::vector<uint8_t> viaTexture;
    ASSERT_TRUE(texture.decodePixels(viaTexture, w, h));
    EXPECT_EQ(viaTexture, out);
  }
}

TEST(ModelTexture, PixelsFromEverySource) {
  TempFolder dir;
  const RgbaImage image = RgbaImage::filled(3, 2, 10, 20, 30, 255);
  ASSERT_TRUE(image.savePng(dir / "t.png"));
  std::vector<uint8_t> png;
  ASSERT_TRUE(encodePng(image, png));

  ModelTexture raw;
  raw.pixels = image.pixels;
  raw.width = 3;
  raw.height = 2;
  ModelTexture embedded;
  embedded.bytes = png;
  embedded.formatHint = "png";
  ModelTexture file;
  file.filePath = dir / "t.png";
  ModelTexture embeddedDds;
  // 3 x 2 x 4 = 24 bytes, all 0x7F. The zero alpha mask makes alpha 255 instead of 127, and the
  // capitalised hint must still select the DDS decoder.
  embeddedDds.bytes =
      ddsFile(3, 2, 0x40, nullptr, std::vector<uint8_t>(24, 0x7F), 32, {0xFF0000, 0xFF00, 0xFF, 0});
  embeddedDds.formatHint = "DDS";

  for (const ModelTexture* t : {&raw, &embedded, &file}) {
    std::vector<uint8_t> out;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(t->decodePixels(out, w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(out, image.pixels);
  }
  std::vector<uint8_t> out;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(embeddedDds.decodePixels(out, w, h));
  EXPECT_EQ(texel(out, 3, 2, 1), (std::array<int, 4>{127, 127, 127, 255}));

  ModelTexture missing;
  missing.filePath = dir / "gone.png";
  EXPECT_FALSE(missing.decodePixels(out, w, h));
  EXPECT_FALSE(ModelTexture().decodePixels(out, w, h));
  // A DDS that fails is not handed to another decoder.
  ModelTexture badDds;
  // These bytes are a valid PNG that a general image decoder would accept, so success here would
  // mean the hint had been bypassed.
  badDds.bytes = png;
  badDds.formatHint = "dds";
  EXPECT_FALSE(badDds.decodePixels(out, w, h));
}

TEST(ModelTexture, ImageBytesPassThroughOrEncode) {
  TempFolder dir;
  const RgbaImage image = RgbaImage::filled(2, 2, 200, 100, 50, 255);
  std::vector<uint8_t> png;
  ASSERT_TRUE(encodePng(image, png));
  writeBytes(dir / "Upper.PNG", png);
  writeBytes(dir / "photo.JPEG", {0xFF, 0xD8, 0xFF});
  writeBytes(dir / "empty.png", {});

  struct Case {
    const char* name;
    ModelTexture texture;
    bool ok;
    const char* extension;
    bool unchanged;  // the output is the source's bytes as they are
  };
  ModelTexture jpegHint;
  // Not a JPEG at all: passing it through shows that the hint alone decides and nothing is
  // decoded. The extension is normalised from "jpeg" to "jpg".
  jpegHint.bytes = {1, 2, 3};
  jpegHint.formatHint = "jpeg";
  ModelTexture upper;
  upper.filePath = dir / "Upper.PNG";
  ModelTexture photo;
  photo.filePath = dir / "photo.JPEG";
  ModelTexture empty;
  // The name says PNG but the file has no bytes, so there is nothing to pass on and the call must
  // report failure.
  empty.filePath = dir / "empty.png";
  ModelTexture raw;
  raw.pixels = image.pixels;
  raw.width = raw.height = 2;
  const Case cases[] = {
      {"jpeg hint", jpegHint, true, "jpg", true}, {"capital png", upper, true, "png", true},
      {"capital jpeg", photo, true, "jpg", true}, {"unreadable png", empty, false, "", false},
      {"raw pixels", raw, true, "png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    std::string extension;
    EXPECT_EQ(c.texture.imageBytes(out, extension), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(extension, c.extension);
    if (c.unchanged) {
      const std::vector<uint8_t> source =
          c.texture.bytes.empty() ? readFileBytes(c.texture.filePath) : c.texture.bytes;
      EXPECT_EQ(out, source);
    } else {
      // Raw pixels have no encoded form to hand on, so they are encoded, with the same result as
      // encodePng.
      EXPECT_EQ(out, png);
    }
  }

  // A TGA file comes back as PNG bytes.
  const std::string convert = findTool("convert");
  // The table above has already run at this point, so its checks still count where the tool is
  // missing.
  if (convert.empty()) GTEST_SKIP() << "convert (imagemagick) is not installed";
  ASSERT_TRUE(image.savePng(dir / "src.png"));
  ASSERT_TRUE(toolSucceeds({convert, dir / "src.png", dir / "wall.tga"}));
  ModelTexture tga;
  tga.filePath = dir / "wall.tga";
  std::vector<uint8_t> out;
  std::string extension;
  ASSERT_TRUE(tga.imageBytes(out, extension));
  EXPECT_EQ(extension, "png");
  // TGA is decoded and encoded again. No pixel is lost on the way, so the result equals the PNG
  // made directly from the image.
  EXPECT_EQ(out, png);
}
