/*
 * Decodes the first image of a classic TIFF held in memory into an UnderlayRaster, as float
 * heights or as 8-bit RGBA pixels, with its geotransform and EPSG code. readTiff runs the stages
 * in a fixed order: directory, layout, then blocks, each relying on the limits the one before has
 * checked, and only then allocates the raster. Each strip or tile is then decompressed, freed of
 * its predictor and converted row by row, and the geo keys come last. Tag reads outside the file
 * give 0 instead of failing, so damaged headers are caught by the range checks on the values.
 */
#include "import/tiff_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "import/tiff_decode.h"

namespace tarvane {

namespace {

// Both raster kinds take 4 bytes a pixel, so this allows 1.6 GB at most. It also keeps width and
// height within the int32_t fields of the raster.
constexpr uint64_t kTiffMaxPixels = 400000000;
// A tile side beyond both the image's and this is no real file's: GDAL
// writes 256 x 256 tiles even for small images.
constexpr uint64_t kTiffMaxTileSide = 4096;
// One decoded block; more would only come from a damaged header.
constexpr uint64_t kTiffMaxBlockBytes = uint64_t(1) << 31;
// The largest image takes 400,000,000 x 8 = 3.2e9 bytes decoded; the rest up to 4.29e9 is room for
// tile padding.
constexpr uint64_t kTiffMaxTotalBytes = uint64_t(1) << 32;

enum TiffTag : uint16_t {
  TiffTagImageWidth = 256,
  TiffTagImageLength = 257,
  TiffTagBitsPerSample = 258,
  TiffTagCompression = 259,
  TiffTagPhotometric = 262,
  TiffTagStripOffsets = 273,
  TiffTagSamplesPerPixel = 277,
  TiffTagRowsPerStrip = 278,
  TiffTagStripByteCounts = 279,
  TiffTagPlanarConfig = 284,
  TiffTagPredictor = 317,
  TiffTagColorMap = 320,
  TiffTagTileWidth = 322,
  TiffTagTileLength = 323,
  TiffTagTileOffsets = 324,
  TiffTagTileByteCounts = 325,
  TiffTagSampleFormat = 339,
  TiffTagModelPixelScale = 33550,
  TiffTagModelTiepoint = 33922,
  TiffTagModelTransformation = 34264,
  TiffTagGeoKeyDirectory = 34735,
  TiffTagGdalNoData = 42113,
};

// Unknown types count as one byte. The result must never be 0, because tagValue and readTiffBlocks
// divide by it.
uint32_t tiffTypeSize(uint16_t type) {
  switch (type) {
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:
      return 1;
  }
}

void setTiffError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Loads an unsigned value of N bytes in the file's byte order, and stores one.
template <typename T>
T tiffLoad(const uint8_t* p, bool big) {
  // Copied rather than cast, since values in the file need not be aligned. Swapping only for
  // big-endian files assumes a little-endian host.
  T v;
  std::memcpy(&v, p, sizeof v);
  if (big) {
    if constexpr (sizeof(T) == 2) v = T(__builtin_bswap16(v));
    if constexpr (sizeof(T) == 4) v = T(__builtin_bswap32(v));
    if constexpr (sizeof(T) == 8) v = T(__builtin_bswap64(v));
  }
  return v;
}

template <typename T>
void tiffStore(uint8_t* p, T v, bool big) {
  if (big) {
    if constexpr (sizeof(T) == 2) v = T(__builtin_bswap16(v));
    if constexpr (sizeof(T) == 4) v = T(__builtin_bswap32(v));
    if constexpr (sizeof(T) == 8) v = T(__builtin_bswap64(v));
  }
  std::memcpy(p, &v, sizeof v);
}

struct TiffDirectory {
  std::vector<TiffEntry> entries;

  // The first entry with the tag decides, so an empty one hides later duplicates. The pointer goes
  // into entries and is kept by TiffBlocks and TiffConvert: the vector must not change after
  // readTiffDirectory.
  const TiffEntry* find(uint16_t tag) const {
    for (const TiffEntry& e : entries)
      if (e.tag == tag) return e.count > 0 ? &e : nullptr;
    return nullptr;
  }
};

// The fallback serves only for an absent or empty tag. One that is present but unreadable gives 0,
// which the callers' checks must handle.
double tiffValue(const TiffReader& r, const TiffDirectory& dir, uint16_t tag, double fallback) {
  const TiffEntry* e = dir.find(tag);
  return e ? r.tagValue(*e, 0) : fallback;
}

// A tag value as a count or offset: negative and non-numbers give 0, huge
// ones saturate.
uint64_t tiffCount(double v) {
  // Written as a negation so that NaN gives 0 too.
  if (!(v > 0.0)) return 0;
  // Converting a double of 2^64 or more is undefined, so the cut lies just below that, at 1.8e19.
  if (v >= 1.8e19) return std::numeric_limits<uint64_t>::max();
  return uint64_t(v);
}

template <typename T>
void tiffUndoHorizontal(uint8_t* row, uint64_t samples, uint32_t spp, bool big) {
  const size_t n = sizeof(T);
  // Must run left to right, as each difference is added to the already restored sample one pixel
  // back. Stepping back by spp keeps the channels apart: with one channel, 10, 5, 3 becomes 10,
  // 15, 18. Sums wrap in the sample's own width, as 250 + 10 = 4 in 8 bits.
  for (uint64_t i = spp; i < samples; ++i) {
    const T left = tiffLoad<T>(row + (i - spp) * n, big);
    const T here = tiffLoad<T>(row + i * n, big);
    tiffStore<T>(row + i * n, T(here + left), big);
  }
}

// Byte planes (most significant first) back into samples in file order.
void tiffUndoFloatRow(uint8_t* row, uint64_t samples, uint32_t bps, bool big,
                      std::vector<uint8_t>& scratch) {
  const uint64_t rowBytes = samples * bps;
  for (uint64_t i = 1; i < rowBytes; ++i) row[i] = uint8_t(row[i] + row[i - 1]);
  // The planes are read from a copy because the row is overwritten while they are put together.
  scratch.assign(row, row + rowBytes);
  for (uint32_t p = 0; p < bps; ++p) {
    const uint8_t* plane = scratch.data() + uint64_t(p) * samples;
    // Plane 0 holds the top bytes: they go first in a big-endian sample and last in a
    // little-endian one, as the later loads expect the file's order.
    const uint32_t at = big ? p : bps - 1 - p;
    for (uint64_t k = 0; k < samples; ++k) row[k * bps + at] = plane[k];
  }
}

// One block's row of samples (elevation mode) as heights.
template <typename T>
void tiffHeightsRow(const uint8_t* src, uint64_t count, uint32_t stride, bool big, double noData,
                    float* dst) {
  // NaN stands for no declared no-data value.
  const bool hasNoData = !std::isnan(noData);
  for (uint64_t i = 0; i < count; ++i, src += stride) {
    double v;
    if constexpr (std::is_same_v<T, float>) {
      v = std::bit_cast<float>(tiffLoad<uint32_t>(src, big));
    } else if constexpr (std::is_same_v<T, double>) {
      v = std::bit_cast<double>(tiffLoad<uint64_t>(src, big));
    } else if constexpr (std::is_signed_v<T>) {
      using U = std::make_unsigned_t<T>;
      // Loaded unsigned for the byte swap, then narrowed to T to regain the sign: 0xFFFE in 16
      // bits becomes -2.
      v = double(T(tiffLoad<U>(src, big)));
    } else {
      v = double(tiffLoad<T>(src, big));
    }
    // Anything below -100000 is a gap even without a declared value, which catches fillers such as
    // -3.4e38. Gaps are NaN in the raster, and NaN samples stay NaN.
    dst[i] = (hasNoData && v == noData) || v < -100000.0 ? std::numeric_limits<float>::quiet_NaN()
                                                         : float(v);
  }
}

using TiffRowFn = void (*)(const uint8_t*, uint64_t, uint32_t, bool, double, float*);

// Formats other than 2 and 3 are read as unsigned. The last case of each choice stands for 8
// bytes, which holds only because readTiffLayout lets through no sizes but 1, 2, 4 and 8, and for
// floats 4 and 8.
TiffRowFn tiffHeightsFn(uint32_t bps, int32_t format) {
  if (format == 3) return bps == 4 ? tiffHeightsRow<float> : tiffHeightsRow<double>;
  if (format == 2) {
    switch (bps) {
      case 1:
        return tiffHeightsRow<int8_t>;
      case 2:
        return tiffHeightsRow<int16_t>;
      case 4:
        return tiffHeightsRow<int32_t>;
      default:
        return tiffHeightsRow<int64_t>;
    }
  }
  switch (bps) {
    case 1:
      return tiffHeightsRow<uint8_t>;
    case 2:
      return tiffHeightsRow<uint16_t>;
    case 4:
      return tiffHeightsRow<uint32_t>;
    default:
      return tiffHeightsRow<uint64_t>;
  }
}

void readGeoKeys(const TiffReader& r, const TiffDirectory& dir, UnderlayRaster& out) {
  if (const TiffEntry* m = dir.find(TiffTagModelTransformation); m && m->count >= 16) {
    out.georeferenced = true;
    // The tag is a 4 x 4 matrix stored by rows. The result is ordered as x origin, x per column, x
    // per row, then the same three for y.
    out.geoTransform = {r.tagValue(*m, 3), r.tagValue(*m, 0), r.tagValue(*m, 1),
                        r.tagValue(*m, 7), r.tagValue(*m, 4), r.tagValue(*m, 5)};
  } else if (const TiffEntry* t = dir.find(TiffTagModelTiepoint); t && t->count > 5) {
    // Only the first tie point is used; a missing scale counts as 1.
    const TiffEntry* s = dir.find(TiffTagModelPixelScale);
    const double sx = s ? r.tagValue(*s, 0) : 1.0;
    const double sy = s && s->count >= 2 ? r.tagValue(*s, 1) : 1.0;
    const double i = r.tagValue(*t, 0), j = r.tagValue(*t, 1);
    const double x = r.tagValue(*t, 3), y = r.tagValue(*t, 4);
    out.georeferenced = true;
    // Moves the tie point back to pixel (0, 0); y falls as rows go down, hence the opposite signs.
    // A scale of 10 with pixel (2, 3) at (500000, 4600000) gives the origin (499980, 4600030).
    out.geoTransform = {x - i * sx, sx, 0.0, y + j * sy, 0.0, -sy};
  }
  const TiffEntry* keys = dir.find(TiffTagGeoKeyDirectory);
  if (!keys || keys->count < 4) {
    out.epsg = 0;
    return;
  }
  // The directory's numbers are SHORTs; one that is none (a directory of
  // another type) stands for nothing rather than wrap.
  auto number = [&](uint64_t i, int32_t otherwise) {
    const double v = r.tagValue(*keys, i);
    return v >= 0.0 && v <= 65535.0 ? int32_t(v) : otherwise;
  };
  // The header's fourth number is the count of keys; each key then takes four numbers: id,
  // location, count and value.
  const auto n = uint64_t(number(3, 0));
  int32_t model = 0, projected = 0, geographic = 0;
  bool pixelIsPoint = false;
  // The second test stops at the last key that lies whole in the entry, whatever count the header
  // claims.
  for (uint64_t k = 0; k < n && 7 + 4 * k < keys->count; ++k) {
    const int32_t id = number(4 + 4 * k, 0);
    // An out-of-range location becomes -1, not 0, because 0 would mark the key's value as usable.
    const int32_t location = number(5 + 4 * k, -1);
    const int32_t value = number(7 + 4 * k, 0);
    if (id == 1025 && value == 2) pixelIsPoint = true;
    // Only location 0 means that the value is held in the key itself; otherwise it points into
    // another tag and is no code.
    if (location != 0) continue;
    if (id == 1024) model = value;
    if (id == 3072) projected = value;
    if (id == 2048) geographic = value;
  }
  // 32767 is GeoTIFF's user-defined code and names no EPSG system. A projected code wins over a
  // geographic one, which counts only when the model type is 2.
  if (projected != 0 && projected != 32767)
    out.epsg = projected;
  else if (model == 2 && geographic != 0 && geographic != 32767)
    out.epsg = geographic;
  else
    out.epsg = 0;
  // Here the transform refers to the centre of the first pixel, so the origin moves half a pixel
  // to its corner: with 10 m pixels, (500000, 4600000) becomes (499995, 4600005).
  if (pixelIsPoint && out.georeferenced) {
    auto& g = out.geoTransform;
    g[0] -= (g[1] + g[2]) / 2.0;
    g[3] -= (g[4] + g[5]) / 2.0;
  }
}

}  // namespace

uint16_t TiffReader::u16(uint64_t offset) const {
  // The offset is compared first so that the subtraction cannot wrap.
  if (offset > bytes.size() || bytes.size() - offset < 2) return 0;
  return tiffLoad<uint16_t>(bytes.data() + offset, bigEndian);
}

uint32_t TiffReader::u32(uint64_t offset) const {
  if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
  return tiffLoad<uint32_t>(bytes.data() + offset, bigEndian);
}

double TiffReader::tagValue(const TiffEntry& entry, uint64_t i) const {
  const uint64_t size = tiffTypeSize(entry.type);
  // Keeps location + i * size from wrapping to a small offset that would pass the range test
  // below.
  if (i > (std::numeric_limits<uint64_t>::max() - entry.location) / size / 2) return 0.0;
  const uint64_t at = entry.location + i * size;
  if (at > bytes.size() || bytes.size() - at < size) return 0.0;
  const uint8_t* p = bytes.data() + at;
  switch (entry.type) {
    case 1:
    case 7:
      return p[0];
    case 3:
      return tiffLoad<uint16_t>(p, bigEndian);
    case 4:
      return tiffLoad<uint32_t>(p, bigEndian);
    case 5: {
      // A zero denominator gives 0 rather than infinity or NaN.
      const uint32_t den = tiffLoad<uint32_t>(p + 4, bigEndian);
      return den == 0 ? 0.0 : double(tiffLoad<uint32_t>(p, bigEndian)) / den;
    }
    case 8:
      return int16_t(tiffLoad<uint16_t>(p, bigEndian));
    case 9:
      return int32_t(tiffLoad<uint32_t>(p, bigEndian));
    case 11:
      return std::bit_cast<float>(tiffLoad<uint32_t>(p, bigEndian));
    case 12:
      return std::bit_cast<double>(tiffLoad<uint64_t>(p, bigEndian));
    // Text and the types not listed have no numeric reading here; tiffConvert takes the no-data
    // text from the file bytes itself.
    default:
      return 0.0;
  }
}

// Puts the sample together byte by byte, so the host's byte order does not matter: 01 02 is 258 in
// a big-endian file and 513 in a little-endian one. The caller must make sure that bytesPerSample
// bytes, at most 8, can be read at s.
double TiffReader::readSample(const uint8_t* s, int32_t bytesPerSample,
                              int32_t sampleFormat) const {
  uint64_t v = 0;
  for (int32_t k = 0; k < bytesPerSample; ++k) {
    const int32_t shift = bigEndian ? 8 * (bytesPerSample - 1 - k) : 8 * k;
    v |= uint64_t(s[k]) << shift;
  }
  if (sampleFormat == 3) {
    if (bytesPerSample == 4) return std::bit_cast<float>(uint32_t(v));
    if (bytesPerSample == 8) return std::bit_cast<double>(v);
  }
  if (sampleFormat == 2) {
    switch (bytesPerSample) {
      case 1:
        return int8_t(v);
      case 2:
        return int16_t(v);
      case 4:
        return int32_t(v);
      case 8:
        return double(int64_t(v));
      default:
        break;
    }
  }
  return double(v);
}

int32_t sampleTo8Bit(double value, int32_t bits, int32_t sampleFormat) {
  // Floats are taken as 0 to 1 and 8-bit values as they are; wider integers are scaled by their
  // unsigned maximum and cut, not rounded: 32768 of 16 bits gives 127.
  double v;
  if (sampleFormat == 3)
    v = value * 255.0;
  else if (bits == 8)
    v = value;
  else
    v = value / (std::ldexp(1.0, bits) - 1.0) * 255.0;
  // Negative values and NaN both end here as 0, before the conversion to an integer.
  if (!(v > 0.0)) return 0;
  return v >= 255.0 ? 255 : int32_t(v);
}

namespace {

// What one compressed byte can decode to at most: an LZW code of 12 bits
// names a string of up to 3,839 bytes, a Deflate copy writes 258 bytes for
// two bits or so, a PackBits run 128 bytes for two.
uint64_t tiffMaxExpansion(uint64_t compression) {
  // These are upper bounds per input byte, so that sound data is not refused: 3,839 bytes for 12
  // bits is 2,559.3, rounded up; 258 for two bits is 1,032; 128 for two bytes is 64.
  switch (compression) {
    case 5:
      return 2560;
    case 8:
    case 32946:
      return 1032;
    case 32773:
      return 64;
    default:
      return 1;
  }
}

// The header and the first image directory's entries.
bool readTiffDirectory(TiffReader& reader, TiffDirectory& dir, std::string* error) {
  const std::span<const uint8_t> file = reader.bytes;
  const uint64_t fileSize = file.size();
  // The size test comes first, as the others read the first two bytes.
  if (fileSize < 8 || file[0] != file[1] || (file[0] != 'I' && file[0] != 'M')) {
    setTiffError(error, "not a TIFF file");
    return false;
  }
  // Must be set before the first u16 or u32 call, which swap by it.
  reader.bigEndian = file[0] == 'M';
  const uint16_t version = reader.u16(2);
  if (version == 43) {
    setTiffError(error,
                 "BigTIFF is not supported: save it as a classic GeoTIFF (gdal_translate -co "
                 "BIGTIFF=NO)");
    return false;
  }
  if (version != 42) {
    setTiffError(error, "not a TIFF file");
    return false;
  }
  // Held in 64 bits so that adding 2 to an offset near 2^32 does not wrap.
  const uint64_t dirOffset = reader.u32(4);
  if (fileSize < dirOffset + 2) {
    setTiffError(error, "damaged TIFF (no image directory)");
    return false;
  }
  const uint32_t entryCount = reader.u16(dirOffset);
  dir.entries.reserve(entryCount);
  // Entries past the end of the file read as tag 0 with count 0, which no lookup asks for. The
  // 16-bit count keeps the list at 65,535 entries.
  for (uint32_t k = 0; k < entryCount; ++k) {
    const uint64_t at = dirOffset + 2 + 12 * uint64_t(k);
    TiffEntry e;
    e.tag = reader.u16(at);
    e.type = reader.u16(at + 2);
    e.count = reader.u32(at + 4);
    const uint64_t total = uint64_t(e.count) * tiffTypeSize(e.type);
    // Values of up to four bytes sit in the entry itself, longer ones at the offset stored there:
    // two SHORTs are inline, three (6 bytes) are not.
    e.location = total > 4 ? reader.u32(at + 8) : at + 8;
    dir.entries.push_back(e);
  }
  return true;
}

// The image's size and sample layout.
struct TiffLayout {
  uint64_t width = 0, height = 0, bits = 0;
  uint64_t compression = 1, photometric = 1, predictor = 1;
  // Samples per pixel and bytes per sample. After readTiffLayout bps is 1, 2, 4 or 8, while spp
  // can still be 0 until readTiffBlocks refuses it.
  uint32_t spp = 1, bps = 1;
  int32_t format = 1;
};

bool readTiffLayout(const TiffReader& reader, const TiffDirectory& dir, TiffLayout& l,
                    std::string* error) {
  l.width = tiffCount(tiffValue(reader, dir, TiffTagImageWidth, 0));
  l.height = tiffCount(tiffValue(reader, dir, TiffTagImageLength, 0));
  l.spp = uint32_t(
      std::min(tiffCount(tiffValue(reader, dir, TiffTagSamplesPerPixel, 1)), uint64_t(65535)));
  // Only the first value of this tag and of the sample format is read, and it serves for every
  // channel.
  l.bits = tiffCount(tiffValue(reader, dir, TiffTagBitsPerSample, 8));
  l.compression = tiffCount(tiffValue(reader, dir, TiffTagCompression, 1));
  l.photometric = tiffCount(tiffValue(reader, dir, TiffTagPhotometric, 1));
  const uint64_t planar = tiffCount(tiffValue(reader, dir, TiffTagPlanarConfig, 1));
  l.predictor = tiffCount(tiffValue(reader, dir, TiffTagPredictor, 1));
  l.format =
      int32_t(std::min(tiffCount(tiffValue(reader, dir, TiffTagSampleFormat, 1)), uint64_t(65535)));

  // An absent or unreadable size tag also arrives here as 0.
  if (l.width < 1 || l.height < 1) {
    setTiffError(error, "TIFF without a size");
    return false;
  }
  // Each side is tested before the product, which then stays at 1.6e17 or less and cannot wrap.
  if (l.width > kTiffMaxPixels || l.height > kTiffMaxPixels ||
      l.width * l.height > kTiffMaxPixels) {
    setTiffError(error, "image too large (over 400 megapixels)");
    return false;
  }
  // With one sample per pixel, planar and interleaved data are the same, so that case passes.
  if (planar != 1 && l.spp >= 2) {
    setTiffError(error, "planar TIFF layout is not supported (use -co INTERLEAVE=PIXEL)");
    return false;
  }
  // Half floats (16-bit IEEE samples) would read as integers.
  const bool sizeOk = l.format == 3 ? (l.bits == 32 || l.bits == 64)
                                    : (l.bits == 8 || l.bits == 16 || l.bits == 32 || l.bits == 64);
  if (!sizeOk) {
    setTiffError(error, "unsupported sample size (" + std::to_string(l.bits) + " bits)");
    return false;
  }
  if (l.compression == 7) {
    setTiffError(error, "JPEG-compressed TIFF is not supported: use -co COMPRESS=DEFLATE or LZW");
    return false;
  }
  if (l.compression != 1 && l.compression != 5 && l.compression != 8 && l.compression != 32773 &&
      l.compression != 32946) {
    setTiffError(error, "unsupported TIFF compression (" + std::to_string(l.compression) + ")");
    return false;
  }
  l.bps = uint32_t(l.bits / 8);
  return true;
}

// The strips or tiles: their size and where their offsets and byte counts are.
struct TiffBlocks {
  uint64_t width = 0, height = 0;  // of one block, in pixels
  uint64_t across = 0, down = 0;
  uint64_t bytes = 0;  // of one whole decoded block
  uint64_t count = 0;  // blocks listed in the file, at most across x down
  // Both point into the directory's entries, which must outlive them. After readTiffBlocks has
  // succeeded offsets is set, but counts may still be null.
  const TiffEntry* offsets = nullptr;
  const TiffEntry* counts = nullptr;
};

// Offset and byte count of block `index`; false when it lies past the end.
bool tiffBlockSpan(const TiffReader& reader, const TiffBlocks& b, uint64_t index, uint64_t& offset,
                   uint64_t& length) {
  const uint64_t fileSize = reader.bytes.size();
  offset = tiffCount(reader.tagValue(*b.offsets, index));
  length = 0;
  // A block without a listed byte count is given the rest of the file.
  if (b.counts && b.counts->count > index)
    length = tiffCount(reader.tagValue(*b.counts, index));
  else if (offset <= fileSize)
    length = fileSize - offset;
  // Compared by subtraction, since offset + length could wrap with saturated values.
  return offset <= fileSize && length <= fileSize - offset;
}

// Bytes of block `index` that the image shows: its rows down to the image's
// last, whole (a tile's columns past the image are stored in its rows).
uint64_t tiffShownBytes(const TiffLayout& l, const TiffBlocks& b, uint64_t index) {
  const uint64_t by = index / b.across;
  // For an index below across x down the subtraction stays positive: with 100 rows in strips of
  // 64, the second strip shows 36.
  return std::min(b.height, l.height - by * b.height) * b.width * l.spp * l.bps;
}

bool readTiffBlocks(const TiffReader& reader, const TiffDirectory& dir, const TiffLayout& l,
                    TiffBlocks& b, std::string* error) {
  // The tile width tag alone decides between tiles and strips.
  if (dir.find(TiffTagTileWidth)) {
    b.width = tiffCount(tiffValue(reader, dir, TiffTagTileWidth, double(l.width)));
    b.height = tiffCount(tiffValue(reader, dir, TiffTagTileLength, double(l.height)));
    b.offsets = dir.find(TiffTagTileOffsets);
    b.counts = dir.find(TiffTagTileByteCounts);
  } else {
    b.width = l.width;
    // Many files give a huge number here to mean a single strip, so it is cut to the image's
    // height.
    b.height = std::min(tiffCount(tiffValue(reader, dir, TiffTagRowsPerStrip, double(l.height))),
                        l.height);
    b.offsets = dir.find(TiffTagStripOffsets);
    b.counts = dir.find(TiffTagStripByteCounts);
  }
  const bool sideOk = b.width >= 1 && b.height >= 1 &&
                      b.width <= std::max(l.width, kTiffMaxTileSide) &&
                      b.height <= std::max(l.height, kTiffMaxTileSide);
  // Sides of at most 400,000,000 and 65,535 samples of 8 bytes stay far below 2^64.
  b.bytes = sideOk ? b.width * b.height * l.spp * l.bps : 0;
  // Rounded up, so a partial last block counts: 1000 pixels in tiles of 256 make 4 across. Bad
  // sides give 0 instead of a division by zero and are refused below.
  b.across = sideOk ? (l.width + b.width - 1) / b.width : 0;
  b.down = sideOk ? (l.height + b.height - 1) / b.height : 0;
  // All blocks decoded together stay within what the largest image the
  // reader takes costs (400 megapixels of 8 bytes, with tile padding): a
  // small damaged file cannot ask for more work than a real one.
  // A pixel of no samples (a count of 0, or one of a type that holds no
  // number) would make an image of nothing that still costs its raster.
  const bool totalOk = b.bytes > 0 && b.across * b.down <= kTiffMaxTotalBytes / b.bytes;
  if (!b.offsets || !sideOk || b.bytes > kTiffMaxBlockBytes || !totalOk) {
    setTiffError(error, "damaged TIFF (no image data)");
    return false;
  }
  // The offsets entry's count ends the list, as a short list of blocks
  // does, and so does the end of the file: values past it read as 0.
  const uint64_t fileSize = reader.bytes.size();
  // How many offsets really fit between the list's start and the end of the file.
  const uint64_t inFile = b.offsets->location < fileSize
                              ? (fileSize - b.offsets->location) / tiffTypeSize(b.offsets->type)
                              : 0;
  b.count = std::min({b.across * b.down, uint64_t(b.offsets->count), inFile});

  // The blocks' data must be able to hold the image: a few bytes that claim
  // a huge picture would otherwise cost its whole raster.
  const uint64_t expansion = tiffMaxExpansion(l.compression);
  // For example, 1000 x 1000 RGB pixels of 8 bits need 3,000,000 bytes, so Deflate blocks must
  // hold at least 2,907 bytes together.
  const uint64_t needed = l.width * l.height * l.spp * l.bps;
  uint64_t held = 0;
  // Stops as soon as enough is found, so blocks after that are not checked here; readTiff tests
  // each span again before decoding it.
  for (uint64_t index = 0; index < b.count && held < needed; ++index) {
    uint64_t offset, length;
    if (!tiffBlockSpan(reader, b, index, offset, length)) {
      setTiffError(error, "damaged TIFF (data past the end)");
      return false;
    }
    held += length * expansion;
  }
  if (held < needed) {
    setTiffError(error, "damaged TIFF (its strips hold too little data)");
    return false;
  }
  return true;
}

// Decompresses one block and undoes its predictor, over the rows shown.
bool decodeTiffBlock(const TiffReader& reader, const TiffLayout& l, const TiffBlocks& b,
                     const uint8_t* data, uint64_t length, uint64_t shown,
                     std::vector<uint8_t>& block, std::vector<uint8_t>& scratch,
                     std::string* error) {
  switch (l.compression) {
    case 5:
      if (!decodeLzw(data, length, block, shown)) {
        setTiffError(error, "damaged LZW data");
        return false;
      }
      break;
    case 32773:
      decodePackBits(data, length, block, shown);
      break;
    case 8:
    case 32946:
      if (!decodeDeflate(data, length, block, shown)) {
        setTiffError(error, "damaged Deflate data");
        return false;
      }
      break;
    default:
      block.assign(data, data + std::min(shown, length));
      break;
  }
  // Cuts long output and pads short output with zeros. From here the block has exactly the shown
  // size, which the loops below and in readTiff index by without further checks.
  block.resize(shown, 0);
  if (l.predictor != 2 && l.predictor != 3) return true;
  // Rows below the image are never shown: they are not undone either.
  const uint64_t rowSamples = b.width * l.spp;
  const uint64_t rows = shown / (rowSamples * l.bps);
  for (uint64_t row = 0; row < rows; ++row) {
    uint8_t* p = block.data() + row * rowSamples * l.bps;
    if (l.predictor == 3) {
      tiffUndoFloatRow(p, rowSamples, l.bps, reader.bigEndian, scratch);
    } else if (l.bps == 1) {
      tiffUndoHorizontal<uint8_t>(p, rowSamples, l.spp, false);
    } else if (l.bps == 2) {
      tiffUndoHorizontal<uint16_t>(p, rowSamples, l.spp, reader.bigEndian);
    } else if (l.bps == 4) {
      tiffUndoHorizontal<uint32_t>(p, rowSamples, l.spp, reader.bigEndian);
    } else {
      tiffUndoHorizontal<uint64_t>(p, rowSamples, l.spp, reader.bigEndian);
    }
  }
  return true;
}

// How the decoded samples become the raster's values.
struct TiffConvert {
  bool elevation = false;
  TiffRowFn heightsRow = nullptr;
  double noData = std::numeric_limits<double>::quiet_NaN();
  // Points into the directory, like the entries in TiffBlocks.
  const TiffEntry* colorMap = nullptr;
  bool usePalette = false;
  std::vector<uint8_t> palette;  // 2^bits entries of R, G and B
};

TiffConvert tiffConvert(const TiffReader& reader, const TiffDirectory& dir, const TiffLayout& l,
                        bool elevation) {
  TiffConvert c;
  c.elevation = elevation;
  c.heightsRow = tiffHeightsFn(l.bps, l.format);
  c.colorMap = dir.find(TiffTagColorMap);
  const std::span<const uint8_t> file = reader.bytes;
  // The no-data value is stored as text. Its range is cut to the file, and the copy into a string
  // gives strtod the terminating zero the file may lack.
  if (const TiffEntry* nd = dir.find(TiffTagGdalNoData); nd && nd->type == 2) {
    const uint64_t start = std::min<uint64_t>(nd->location, file.size());
    const uint64_t n = std::min<uint64_t>(nd->count, file.size() - start);
    const std::string text(reinterpret_cast<const char*>(file.data() + start), n);
    c.noData = std::strtod(text.c_str(), nullptr);
  }
  // The palette, looked up once.
  c.usePalette = !elevation && l.photometric == 3 && c.colorMap && l.bits <= 16;
  if (c.usePalette) {
    const uint64_t n = uint64_t(1) << l.bits;
    c.palette.assign(n * 3, 0);
    // The colour map lists all reds, then all greens, then all blues: with 256 colours, entry 3
    // uses values 3, 259 and 515. Dividing by 257 maps 65535 to 255. Colours past a short map stay
    // black.
    for (uint64_t i = 0; i < n; ++i)
      for (uint64_t k = 0; k < 3; ++k)
        if (i + k * n < c.colorMap->count)
          c.palette[i * 3 + k] = uint8_t(reader.tagValue(*c.colorMap, i + k * n) / 257.0);
  }
  return c;
}

// One decoded row of a block into the raster at (x0, y).
void convertTiffRow(const TiffReader& reader, const TiffLayout& l, const TiffConvert& c,
                    const uint8_t* src, uint64_t x0, uint64_t y, uint64_t cols,
                    UnderlayRaster& out) {
  const uint32_t pixelBytes = l.spp * l.bps;
  // The stride is a whole pixel, so only the first sample of each pixel becomes a height.
  if (c.elevation) {
    c.heightsRow(src, cols, pixelBytes, reader.bigEndian, c.noData,
                 out.heights.data() + y * l.width + x0);
    return;
  }
  uint8_t* dst = out.pixels.data() + (y * l.width + x0) * 4;
  for (uint64_t k = 0; k < cols; ++k, src += pixelBytes, dst += 4) {
    auto sample = [&](uint32_t i) {
      return reader.readSample(src + i * l.bps, int32_t(l.bps), l.format);
    };
    auto to8 = [&](uint32_t i) {
      return uint8_t(sampleTo8Bit(sample(i), int32_t(l.bits), l.format));
    };
    if (l.photometric == 3 && c.colorMap) {
      const double index = sample(0);
      // An index that is negative or NaN falls to 0; one beyond the palette, or any index when no
      // palette was built, gives black below.
      const uint64_t i = index > 0.0 ? uint64_t(index) : 0;
      if (c.usePalette && i < (uint64_t(1) << l.bits)) {
        dst[0] = c.palette[i * 3];
        dst[1] = c.palette[i * 3 + 1];
        dst[2] = c.palette[i * 3 + 2];
      } else {
        dst[0] = dst[1] = dst[2] = 0;
      }
    } else if (l.spp <= 2) {
      // Photometric 0 means that zero is white, so the grey is inverted.
      const uint8_t grey = l.photometric == 0 ? uint8_t(255 - to8(0)) : to8(0);
      dst[0] = dst[1] = dst[2] = grey;
      // A second sample is taken as alpha, as is a fourth one below; without it the raster's
      // initial 255 stays, which is opaque.
      if (l.spp == 2) dst[3] = to8(1);
    } else {
      dst[0] = to8(0);
      dst[1] = to8(1);
      dst[2] = to8(2);
      if (l.spp >= 4) dst[3] = to8(3);
    }
  }
}

}  // namespace

bool readTiff(const TiffReader& r, bool elevation, UnderlayRaster& out, std::string* error) {
  // A copy, because the byte order found in the header is written into it and the caller's reader
  // is const.
  TiffReader reader = r;
  TiffDirectory dir;
  TiffLayout layout;
  TiffBlocks blocks;
  if (!readTiffDirectory(reader, dir, error) || !readTiffLayout(reader, dir, layout, error) ||
      !readTiffBlocks(reader, dir, layout, blocks, error))
    return false;

  // Until the three checks have passed, out is left as it was. A block that fails later leaves it
  // reset and perhaps partly filled, so callers must go by the return value.
  out = UnderlayRaster{};
  out.width = int32_t(layout.width);
  out.height = int32_t(layout.height);
  // Set in both modes, so a picture import can also tell that the file looks like heights: one
  // channel, no palette, and floats or at least 16 bits.
  out.elevationCandidate =
      layout.spp == 1 && (layout.bits >= 16 || layout.format == 3) && layout.photometric != 3;
  // The fill shows wherever no block is decoded: NaN for no height, 255 for opaque white.
  if (elevation)
    out.heights.assign(layout.width * layout.height, std::numeric_limits<float>::quiet_NaN());
  else
    out.pixels.assign(layout.width * layout.height * 4, 255);
  const TiffConvert convert = tiffConvert(reader, dir, layout, elevation);

  const uint64_t rowBytes = blocks.width * layout.spp * layout.bps;
  // Both buffers are kept across blocks so that their memory is reused.
  std::vector<uint8_t> block;
  std::vector<uint8_t> scratch;
  for (uint64_t index = 0; index < blocks.count; ++index) {
    uint64_t offset, length;
    if (!tiffBlockSpan(reader, blocks, index, offset, length)) {
      setTiffError(error, "damaged TIFF (data past the end)");
      return false;
    }
    // A block without data (a sparse file's) keeps the raster's fill.
    if (length == 0) continue;
    // Each block holds the rows it shows, as a real file's always do.
    const uint64_t shown = tiffShownBytes(layout, blocks, index);
    // The check in readTiffBlocks is on the sum, where one large block can make up for tiny ones;
    // this one holds for each block before its output is allocated.
    if (length * tiffMaxExpansion(layout.compression) < shown) {
      setTiffError(error, "damaged TIFF (its strips hold too little data)");
      return false;
    }
    if (!decodeTiffBlock(reader, layout, blocks, reader.bytes.data() + offset, length, shown, block,
                         scratch, error))
      return false;
    // Blocks run left to right, then down. With a 1000-pixel image in 256-pixel tiles, four
    // across, index 7 starts at (768, 256) and shows only 232 of its columns.
    const uint64_t x0 = index % blocks.across * blocks.width;
    const uint64_t y0 = index / blocks.across * blocks.height;
    const uint64_t cols = std::min(blocks.width, layout.width - x0);
    // Steps by the block's full row, not by cols, so a tile's padding on the right is skipped.
    for (uint64_t row = 0; row * rowBytes < shown; ++row)
      convertTiffRow(reader, layout, convert, block.data() + row * rowBytes, x0, y0 + row, cols,
                     out);
  }
  // Missing or unusable geo tags do not fail the read; the raster is then just not georeferenced
  // or has EPSG code 0.
  readGeoKeys(reader, dir, out);
  return true;
}

}  // namespace tarvane
