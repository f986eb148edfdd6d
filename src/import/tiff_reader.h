#pragma once

// A reader of classic TIFF and GeoTIFF files held in memory, for underlays:
// one image directory, strips or tiles, 8 to 64-bit samples, no compression,
// LZW, PackBits or Deflate, the horizontal and floating-point predictors.
// The rest is refused with a message that says how to convert the file.

#include <cstdint>
#include <span>
#include <string>

#include "import/underlay_records.h"

namespace tarvane {

struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint64_t location = 0;  // file offset of the entry's values
};

// The file's bytes in its byte order; a read past the end gives 0.
struct TiffReader {
  std::span<const uint8_t> bytes;
  bool bigEndian = false;

  explicit TiffReader(std::span<const uint8_t> data) : bytes(data) {}

  uint16_t u16(uint64_t offset) const;
  uint32_t u32(uint64_t offset) const;
  // Value number i of an entry, by its field type (0 for types without a number).
  double tagValue(const TiffEntry& entry, uint64_t i) const;
  // One sample of bytesPerSample bytes (1, 2, 4 or 8) by its SampleFormat.
  double readSample(const uint8_t* sample, int32_t bytesPerSample, int32_t sampleFormat) const;
};

// 0..255 of one sample as an image shows it.
int32_t sampleTo8Bit(double value, int32_t bits, int32_t sampleFormat);

// Decodes the file as an image (RGBA pixels) or an elevation model (heights,
// NaN for no data), with its georeference. On false error holds one of:
// "not a TIFF file", "BigTIFF is not supported: ...", "damaged TIFF (...)",
// "TIFF without a size", "image too large (over 400 megapixels)", "damaged
// TIFF (its strips hold too little data)" (blocks whose bytes could not
// decode to the pixels they cover, checked before anything is made), "planar
// TIFF layout is not supported ...", "unsupported sample size (N bits)",
// "JPEG-compressed TIFF is not supported: ...", "unsupported TIFF
// compression (N)", "damaged LZW data", "damaged Deflate data"; the raster
// is then not to be used. A block with no bytes (a sparse file's) leaves its
// pixels at the fill: white, or NaN heights.
bool readTiff(const TiffReader& reader, bool elevation, UnderlayRaster& out,
              std::string* error = nullptr);

}  // namespace tarvane
