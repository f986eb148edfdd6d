#include "import/tiff_decode.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace tarvane {

namespace {

// Reachable codes: 12 bits at most; later entries could never be named.
constexpr uint32_t kTiffLzwMaxEntries = 4096;
constexpr uint32_t kTiffLzwClear = 256;
constexpr uint32_t kTiffLzwEnd = 257;
constexpr uint32_t kTiffLzwFirst = 258;

// Longest run one Deflate copy writes: the slack that tells a stream which
// fills the block exactly from one that runs past it.
constexpr size_t kTiffDeflateSlack = 258 + 1;

}  // namespace

bool decodeLzw(const uint8_t* data, size_t length, std::vector<uint8_t>& out, size_t expected) {
  out.clear();
  out.reserve(expected);
  // Each entry is its prefix entry plus one byte; strings are spelled
  // backwards from their last byte straight into the output.
  uint16_t prefix[kTiffLzwMaxEntries];
  uint8_t last[kTiffLzwMaxEntries];
  uint8_t first[kTiffLzwMaxEntries];
  uint16_t size[kTiffLzwMaxEntries];
  for (uint32_t i = 0; i < 256; ++i) {
    prefix[i] = 0;
    last[i] = first[i] = uint8_t(i);
    size[i] = 1;
  }
  uint32_t entries = kTiffLzwFirst;
  uint32_t width = 9;
  int32_t previous = -1;  // no previous string
  const uint64_t totalBits = uint64_t(length) * 8;
  uint64_t bitPos = 0;
  while (bitPos + width <= totalBits) {
    // Codes are at most 12 bits: three bytes always hold one.
    const size_t byte = size_t(bitPos >> 3);
    uint32_t window = uint32_t(data[byte]) << 16;
    if (byte + 1 < length) window |= uint32_t(data[byte + 1]) << 8;
    if (byte + 2 < length) window |= uint32_t(data[byte + 2]);
    const uint32_t shift = 24 - uint32_t(bitPos & 7) - width;
    const uint32_t code = (window >> shift) & ((1u << width) - 1);
    bitPos += width;
    if (code == kTiffLzwEnd) return true;
    if (code == kTiffLzwClear) {
      entries = kTiffLzwFirst;
      width = 9;
      previous = -1;
      continue;
    }
    uint32_t entry = code;
    uint8_t firstByte = 0;
    if (code < entries && code != kTiffLzwClear && code != kTiffLzwEnd) {
      const size_t at = out.size();
      out.resize(at + size[code]);
      uint32_t c = code;
      for (size_t k = at + size[code]; k > at; c = prefix[c]) out[--k] = last[c];
      firstByte = first[code];
    } else if (code == entries && previous >= 0) {
      // The string just being defined: previous plus its own first byte.
      const size_t at = out.size();
      const uint32_t n = size[previous];
      out.resize(at + n + 1);
      uint32_t c = uint32_t(previous);
      for (size_t k = at + n; k > at; c = prefix[c]) out[--k] = last[c];
      firstByte = first[previous];
      out[at + n] = firstByte;
      entry = kTiffLzwMaxEntries;  // added below
    } else {
      return false;
    }
    if (previous >= 0 && entries < kTiffLzwMaxEntries) {
      prefix[entries] = uint16_t(previous);
      last[entries] = firstByte;
      first[entries] = first[previous];
      size[entries] = uint16_t(size[previous] + 1);
      if (entry == kTiffLzwMaxEntries) entry = entries;
      ++entries;
    }
    previous = int32_t(entry == kTiffLzwMaxEntries ? entries - 1 : entry);
    if (out.size() >= expected) return true;
    if (width < 12 && entries + 1 >= (1u << width)) ++width;
  }
  return true;
}

bool decodePackBits(const uint8_t* data, size_t length, std::vector<uint8_t>& out,
                    size_t expected) {
  out.clear();
  out.reserve(expected);
  size_t i = 0;
  while (i < length && out.size() < expected) {
    const int8_t n = int8_t(data[i++]);
    if (n >= 0) {
      const size_t count = std::min(size_t(n) + 1, length - i);
      out.insert(out.end(), data + i, data + i + count);
      i += count;
    } else if (n != -128) {
      if (i >= length) break;
      out.insert(out.end(), size_t(1 - n), data[i++]);
    }
  }
  return true;
}

bool decodeDeflate(const uint8_t* data, size_t length, std::vector<uint8_t>& out, size_t expected) {
  out.clear();
  if (length > size_t(INT_MAX) || expected > size_t(INT_MAX) - kTiffDeflateSlack) return false;
  // Inflated into a buffer of the block's own size (never a growing one):
  // a block that claims more than that cannot take more memory.
  out.resize(expected + kTiffDeflateSlack);
  const int n = stbi_zlib_decode_buffer(reinterpret_cast<char*>(out.data()), int(out.size()),
                                        reinterpret_cast<const char*>(data), int(length));
  if (n >= 0) {
    out.resize(size_t(n));
    return true;
  }
  // A stream running past the slack has written every expected byte first.
  const char* reason = stbi_failure_reason();
  if (reason && std::strcmp(reason, "output buffer limit") == 0) {
    out.resize(expected);
    return true;
  }
  out.clear();
  return false;
}

}  // namespace tarvane
