/*
 * Checks a font's bytes in stages: header, table directory, table lengths, then the offsets and
 * counts stored inside the tables. Each stage proves the bounds that the next one reads through,
 * so the order must stay. The first failed check ends with false.
 */
#include "render/font_check.h"

#include <cstring>

namespace tarvane {

namespace {

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

struct Table {
  uint32_t offset = 0;
  uint32_t length = 0;
};

}  // namespace

bool plausibleFont(const std::vector<uint8_t>& data) {
  if (data.size() < 12) return false;
  // TrueType outlines only: the CFF reader behind "OTTO" takes its table as
  // half a gigabyte long.
  const uint32_t tag = be32(data.data());
  if (tag != 0x00010000u && tag != 0x74727565u /* true */) return false;
  const size_t tables = be16(data.data() + 4);
  // Each directory entry takes 16 bytes after the 12-byte header: 10 tables need 172 bytes.
  if (12 + 16 * tables > data.size()) return false;

  const char* const needed[] = {"cmap", "head", "hhea", "hmtx", "loca", "glyf", "maxp"};
  Table found[7];
  for (size_t i = 0; i < tables; ++i) {
    const uint8_t* entry = data.data() + 12 + 16 * i;
    const Table t{be32(entry + 8), be32(entry + 12)};
    // Added in 64 bits, since two large 32-bit values could wrap round to a small sum and pass.
    if (uint64_t(t.offset) + t.length > data.size()) return false;
    // A table that is not listed keeps offset and length 0 and fails a check below; of two with
    // the same tag the last counts.
    for (size_t k = 0; k < 7; ++k)
      if (std::memcmp(entry, needed[k], 4) == 0) found[k] = t;
  }
  const Table &cmap = found[0], &head = found[1], &hhea = found[2], &hmtx = found[3],
              &loca = found[4], &glyf = found[5], &maxp = found[6];
  // The fields read at load time and for every glyph.
  if (cmap.length < 4 || head.length < 54 || hhea.length < 36 || maxp.length < 6 ||
      glyf.offset == 0 || loca.offset == 0)
    return false;
  const uint8_t* c = data.data() + cmap.offset;
  const uint64_t encodings = be16(c + 2);
  if (4 + 8 * encodings > cmap.length) return false;
  for (uint64_t i = 0; i < encodings; ++i)
    if (be32(c + 4 + 8 * i + 4) >= cmap.length) return false;
  // Every glyph's place in loca, and every horizontal metric.
  const uint64_t glyphs = be16(data.data() + maxp.offset + 4);
  const bool longOffsets = be16(data.data() + head.offset + 50) != 0;
  // loca has one entry more than there are glyphs, marking the end of the last: 10 glyphs need 44
  // bytes with long offsets, 22 with short ones, which are stored halved.
  if ((glyphs + 1) * (longOffsets ? 4 : 2) > loca.length) return false;
  const uint8_t* l = data.data() + loca.offset;
  for (uint64_t g = 0; g <= glyphs; ++g) {
    const uint64_t at = longOffsets ? be32(l + 4 * g) : 2 * uint64_t(be16(l + 2 * g));
    if (at > glyf.length) return false;
  }
  const uint64_t metrics = be16(data.data() + hhea.offset + 34);
  // Glyphs beyond the full 4-byte metrics have 2 bytes each: 100 glyphs with 90 metrics need 360 +
  // 20 bytes.
  const uint64_t shortMetrics = glyphs > metrics ? glyphs - metrics : 0;
  if (metrics == 0 || 4 * metrics + 2 * shortMetrics > hmtx.length) return false;
  return true;
}

}  // namespace tarvane
