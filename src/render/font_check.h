#pragma once

#include <cstdint>
#include <vector>

namespace tarvane {

// stb_truetype trusts a font's tables: a file that is no TrueType font, or
// whose tables run past its end, crashes it. True when the file is a
// TrueType font whose table directory lies within the file and names the
// tables stb_truetype reads (cmap, head, hhea, hmtx, loca, glyf), each long
// enough for what is read from it.
bool plausibleFont(const std::vector<uint8_t>& data);

// The largest font file read whole: the big CJK collections are some 60 MB.
inline constexpr uint64_t kFontFileMaxBytes = 256u << 20;

}  // namespace tarvane
