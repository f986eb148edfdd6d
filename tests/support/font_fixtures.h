#pragma once

// Damaged font files, built byte by byte.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

// A TrueType header and table directory naming every table the font reader
// needs, each at `offset` with `length` bytes, followed by `padding` zero
// bytes. Tables that lie past the file's end are what a truncated or
// damaged font looks like.
inline std::string fontDirectory(uint32_t offset, uint32_t length, size_t padding = 0) {
  const char* const tags[] = {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp"};
  std::string bytes;
  auto u16 = [&](uint32_t v) {
    bytes += char(v >> 8);
    bytes += char(v & 0xff);
  };
  auto u32 = [&](uint32_t v) {
    u16(v >> 16);
    u16(v & 0xffff);
  };
  u32(0x00010000u);
  u16(7);  // tables
  u16(64);
  u16(2);
  u16(48);
  for (const char* tag : tags) {
    bytes.append(tag, 4);
    u32(0);  // checksum
    u32(offset);
    u32(length);
  }
  bytes.append(padding, '\0');
  return bytes;
}

// A font whose tables all start far past its end.
inline std::string fontWithTablesPastItsEnd() { return fontDirectory(0x7ffffff0u, 64); }

}  // namespace tarvane
