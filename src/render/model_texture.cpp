/*
 * Turns a model's texture into RGBA pixels or a PNG/JPEG file image. decodePixels takes the first
 * source that is filled, in the order raw pixels, embedded bytes, file on disk, and sends encoded
 * data either to the DDS reader here or to decodeImage. readDds unpacks block-compressed images
 * through decodeBc1Block and adds the alpha itself, while uncompressed ones go through channel
 * masks. imageBytes passes PNG and JPEG data through and falls back on decodePixels plus encodePng
 * for the rest. Nothing is cached, so a file-backed texture is read again on each call.
 */
#include "render/model_texture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "diag/input_file.h"
#include "render/lower_case.h"
#include "render/rgba_image.h"

namespace tarvane {

namespace {

// Where the pixel data starts: the 4-byte magic plus the 124-byte header. The field offsets in
// readDds count from the start of the file, magic included.
constexpr size_t kDdsHeaderSize = 128;
// With both sides at this limit the RGBA output is 16384 * 16384 * 4 bytes, exactly 1 GiB.
constexpr int32_t kDdsMaxSize = 16384;
constexpr uint32_t kFlagAlphaMask = 0x1;
constexpr uint32_t kFlagFourCc = 0x4;
constexpr uint32_t kFlagRgb = 0x40;

// Built byte by byte, so the result depends neither on the host's byte order nor on p being
// aligned.
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The result keeps its dot (".dds"), unlike formatHint, which is compared without one.
std::string lowerExtension(const std::string& path) {
  return lowerCased(std::filesystem::path(path).extension().string());
}

// Channel value of a masked uncompressed pixel, widened to 0..255. In 64
// bits: a wide mask times 255 overflows 32.
uint8_t maskedChannel(uint32_t value, uint32_t mask) {
  // A missing mask reads as 255, which makes pixels opaque when the header declares no alpha. It
  // also keeps zero away from __builtin_ctz, whose result is undefined for it.
  if (mask == 0) return 255;
  const int shift = __builtin_ctz(mask);
  // The largest value the channel can hold. Mask 0xF800 gives shift 11 and max 31, so a stored 31
  // becomes 31 * 255 / 31 = 255 and a stored 16 becomes 131.
  const uint64_t max = mask >> shift;
  return static_cast<uint8_t>((static_cast<uint64_t>((value & mask) >> shift) * 255) / max);
}

// The outputs are written only after a successful decode, so a failure leaves them as they were.
bool stbDecode(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out, int32_t& width,
               int32_t& height) {
  RgbaImage image;
  if (!decodeImage(bytes, image)) return false;
  out = std::move(image.pixels);
  width = image.width;
  height = image.height;
  return true;
}

}  // namespace

std::vector<uint8_t> readFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  // Cleared on failure so that callers can take an empty result as the one sign of an unreadable
  // file.
  if (!readInputFile(path, kDocumentMaxBytes, bytes, nullptr)) bytes.clear();
  return bytes;
}

// Builds a four-entry palette from the two 5:6:5 end colours, then copies one entry per texel. The
// block must have 8 readable bytes.
void decodeBc1Block(const uint8_t* block, uint8_t texels[64], bool forceFourColour) {
  const uint16_t c0 = le16(block), c1 = le16(block + 2);
  uint8_t palette[4][4];
  auto widen = [](uint16_t c, uint8_t* p) {
    p[0] = static_cast<uint8_t>(((c >> 11) & 31) * 255 / 31);
    p[1] = static_cast<uint8_t>(((c >> 5) & 63) * 255 / 63);
    p[2] = static_cast<uint8_t>((c & 31) * 255 / 31);
    p[3] = 255;
  };
  widen(c0, palette[0]);
  widen(c1, palette[1]);
  // The order of the two raw 16-bit values selects the mode, so they are compared before widening.
  // Four-colour mode puts two colours at thirds between the ends: red ends of 255 and 0 give 170
  // and 85.
  if (c1 < c0 || forceFourColour) {
    for (int c = 0; c < 3; ++c) {
      palette[2][c] = static_cast<uint8_t>((2 * palette[0][c] + palette[1][c]) / 3);
      palette[3][c] = static_cast<uint8_t>((palette[0][c] + 2 * palette[1][c]) / 3);
    }
    palette[2][3] = palette[3][3] = 255;
  } else {
    for (int c = 0; c < 3; ++c)
      palette[2][c] = static_cast<uint8_t>((palette[0][c] + palette[1][c]) / 2);
    palette[2][3] = 255;
    // In three-colour mode the last entry is transparent black, the one case where this function
    // yields an alpha other than 255.
    std::memset(palette[3], 0, 4);
  }
  const uint32_t bits = le32(block + 4);
  // Two bits per texel, lowest bits first: texel 5 (second row, second column) takes bits 10 and
  // 11.
  for (int t = 0; t < 16; ++t) std::memcpy(texels + t * 4, palette[(bits >> (2 * t)) & 3], 4);
}

bool readDds(const std::vector<uint8_t>& data, std::vector<uint8_t>& out, int32_t& width,
             int32_t& height) {
  if (data.size() < kDdsHeaderSize || std::memcmp(data.data(), "DDS ", 4) != 0) return false;
  const uint8_t* header = data.data();
  const int32_t h = static_cast<int32_t>(le32(header + 12));
  const int32_t w = static_cast<int32_t>(le32(header + 16));
  // A stored size of 2^31 or more turns negative in the cast and is refused here with zero. The
  // limit also keeps the block and pixel products below small enough for size_t.
  if (w <= 0 || h <= 0 || w > kDdsMaxSize || h > kDdsMaxSize) return false;
  const uint32_t flags = le32(header + 80);
  const uint8_t* pixelData = header + kDdsHeaderSize;
  const size_t pixelCount = static_cast<size_t>(w) * h;

  // Every size check comes before the output is made, so a header that
  // claims a huge image without the data costs nothing.
  if (flags & kFlagFourCc) {
    const uint8_t* code = header + 84;
    int kind = 0;  // 1, 3 or 5
    if (std::memcmp(code, "DXT1", 4) == 0)
      kind = 1;
    else if (std::memcmp(code, "DXT3", 4) == 0)
      kind = 3;
    else if (std::memcmp(code, "DXT5", 4) == 0)
      kind = 5;
    else
      return false;
    const size_t blockSize = kind == 1 ? 8 : 16;
    // Sizes round up to whole blocks: a 5-pixel width needs (5 + 3) / 4 = 2 blocks per row, the
    // second only partly used.
    const int32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    if (data.size() < kDdsHeaderSize + static_cast<size_t>(bw) * bh * blockSize) return false;

    out.assign(pixelCount * 4, 255);
    uint8_t texels[64];
    for (int32_t by = 0; by < bh; ++by) {
      for (int32_t bx = 0; bx < bw; ++bx) {
        const uint8_t* block = pixelData + (static_cast<size_t>(by) * bw + bx) * blockSize;
        // The 16-byte kinds hold alpha in their first 8 bytes and colour in the last 8. The colour
        // step fills all 64 texel bytes, so it must run before the alpha steps overwrite every
        // fourth one.
        decodeBc1Block(kind == 1 ? block : block + 8, texels, kind != 1);
        if (kind == 3) {
          for (int t = 0; t < 16; ++t) {
            const uint8_t pair = block[t / 2];
            // Four bits of alpha per texel, the even texel in the low half of the byte.
            // Multiplying by 17 maps 0..15 exactly onto 0..255.
            texels[t * 4 + 3] =
                static_cast<uint8_t>(((t % 2 == 0) ? (pair & 15) : (pair >> 4)) * 17);
          }
        } else if (kind == 5) {
          const int a0 = block[0], a1 = block[1];
          int alphas[8] = {a0, a1};
          // The order of the end values selects the ramp. With a0 = 210 and a1 = 0, entries 2 to 7
          // are 180, 150, 120, 90, 60 and 30; otherwise there are four steps, and the last two
          // entries are fixed at 0 and 255.
          if (a0 > a1) {
            for (int i = 1; i <= 6; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
          } else {
            for (int i = 1; i <= 4; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
            alphas[6] = 0;
            alphas[7] = 255;
          }
          // Sixteen 3-bit indices fill 48 bits. The last one starts at bit 45, hence the 64-bit
          // type.
          uint64_t bits = 0;
          for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
          for (int t = 0; t < 16; ++t)
            texels[t * 4 + 3] = static_cast<uint8_t>(alphas[(bits >> (3 * t)) & 7]);
        }
        for (int t = 0; t < 16; ++t) {
          const int32_t x = bx * 4 + t % 4, y = by * 4 + t / 4;
          // Blocks on the right and bottom edges can reach past the image, and those texels have
          // no place in the output.
          if (x >= w || y >= h) continue;
          std::memcpy(&out[(static_cast<size_t>(y) * w + x) * 4], texels + t * 4, 4);
        }
      }
    }
    width = w;
    height = h;
    return true;
  }

  if ((flags & kFlagRgb) && le32(header + 88) == 32) {
    if (data.size() < kDdsHeaderSize + pixelCount * 4) return false;
    const uint32_t masks[4] = {le32(header + 92), le32(header + 96), le32(header + 100),
                               (flags & kFlagAlphaMask) ? le32(header + 104) : 0u};
    out.assign(pixelCount * 4, 255);
    for (size_t i = 0; i < pixelCount; ++i) {
      const uint32_t v = le32(pixelData + i * 4);
      for (int c = 0; c < 4; ++c) out[i * 4 + c] = maskedChannel(v, masks[c]);
    }
    width = w;
    height = h;
    return true;
  }
  return false;
}

bool ModelTexture::decodePixels(std::vector<uint8_t>& out, int32_t& outWidth,
                                int32_t& outHeight) const {
  // Raw pixels are handed over as stored; their count is not checked against width and height
  // here.
  if (!pixels.empty()) {
    out = pixels;
    outWidth = width;
    outHeight = height;
    return true;
  }
  if (!bytes.empty()) {
    // The hint or the file extension picks the decoder, not the content.
    if (lowerCased(formatHint) == "dds") return readDds(bytes, out, outWidth, outHeight);
    return stbDecode(bytes, out, outWidth, outHeight);
  }
  if (filePath.empty()) return false;
  // An unreadable file arrives empty, and both decoders reject empty data, so no separate check is
  // needed.
  const std::vector<uint8_t> file = readFileBytes(filePath);
  if (lowerExtension(filePath) == ".dds") return readDds(file, out, outWidth, outHeight);
  return stbDecode(file, out, outWidth, outHeight);
}

bool ModelTexture::imageBytes(std::vector<uint8_t>& out, std::string& extension) const {
  const std::string hint = lowerCased(formatHint);
  if (!bytes.empty() && (hint == "png" || hint == "jpg" || hint == "jpeg")) {
    out = bytes;
    // "jpeg" is reported as "jpg", so callers meet just two extensions.
    extension = hint == "png" ? "png" : "jpg";
    return true;
  }
  const std::string ext = filePath.empty() ? std::string() : lowerExtension(filePath);
  if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") {
    out = readFileBytes(filePath);
    extension = ext == ".png" ? "png" : "jpg";
    // An unreadable PNG or JPEG file fails here without trying the decode path, with extension
    // already set.
    return !out.empty();
  }
  RgbaImage image;
  if (!decodePixels(image.pixels, image.width, image.height)) return false;
  extension = "png";
  return encodePng(image, out);
}

}  // namespace tarvane
