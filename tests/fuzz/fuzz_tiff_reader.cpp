// The TIFF reader on the input, in both modes: it reads or refuses with a
// message, and what it reads has one value a pixel. The block decoders on
// the input too, with a block size from its first bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "import/tiff_decode.h"
#include "import/tiff_reader.h"

using namespace tarvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  for (bool elevation : {false, true}) {
    UnderlayRaster raster;
    std::string error;
    if (!readTiff(TiffReader(bytes), elevation, raster, &error)) {
      if (error.empty()) std::abort();
      continue;
    }
    const size_t pixels = size_t(raster.width) * size_t(raster.height);
    if (raster.width < 1 || raster.height < 1) std::abort();
    if (elevation ? raster.heights.size() != pixels : raster.pixels.size() != pixels * 4)
      std::abort();
  }
  if (size >= 2) {
    const size_t expected = (size_t(data[0]) << 8 | data[1]) * 4;
    std::vector<uint8_t> out;
    decodeLzw(data + 2, size - 2, out, expected);
    if (out.size() > expected + 4096) std::abort();
    decodePackBits(data + 2, size - 2, out, expected);
    if (out.size() > expected + 128) std::abort();
    decodeDeflate(data + 2, size - 2, out, expected);
    if (out.size() > expected) std::abort();
  }
  return 0;
}
