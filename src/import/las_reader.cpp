/*
 * Reads a LAS file into a point cloud, thinned evenly to a point budget. The header gives the
 * layout, the projection records may give an EPSG code, and the points are then read in chunks
 * with a stride that runs on across chunk borders. Both passes share one open file, so each seeks
 * to its own start first. Counts from the header are checked against the file's size before they
 * size a buffer. Running out of memory anywhere ends as an ordinary error with an empty cloud.
 */
#include "import/las_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <glm/common.hpp>
#include <memory>
#include <new>
#include <vector>

#include "diag/input_file.h"
#include "import/underlay_wkt.h"

namespace tarvane {

namespace {

// The read asks for a full 1.4 header, but the 227 bytes of the oldest versions are enough.
constexpr size_t kLasHeaderRead = 375;
constexpr size_t kLasMinHeader = 227;
constexpr size_t kLasVlrHeader = 54;
constexpr uint64_t kLasChunkRecords = 65536;
// One chunk's buffer, whatever record length the header claims.
constexpr uint64_t kLasChunkBytes = uint64_t(64) << 20;

struct LasFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Copied with memcpy because fields lie at unaligned offsets such as 105. The bytes keep their
// order, so the host must be little-endian like the format. The caller makes sure that the field
// lies inside its buffer.
template <typename T>
T lasGet(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void setLasError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Colour offsets by point format; 0 for formats without colour.
uint32_t lasColourOffset(uint32_t format) {
  switch (format) {
    case 2:
      return 20;
    case 3:
    case 5:
      return 28;
    case 7:
    case 8:
    case 10:
      return 30;
    default:
      return 0;
  }
}

// An offset above INT64_MAX would turn negative as off_t.
bool lasSeek(std::FILE* f, uint64_t offset) {
  return offset <= uint64_t(INT64_MAX) && fseeko(f, off_t(offset), SEEK_SET) == 0;
}

// Entries of 8 bytes follow an 8-byte head, and entry k ends at 16 + 8k. A body of 24 bytes
// therefore yields two entries, even if it declares a hundred.
void readLasGeoKeys(const std::vector<uint8_t>& body, int32_t& epsg) {
  if (body.size() < 8) return;
  const uint32_t keys = lasGet<uint16_t>(body.data() + 6);
  // The projected system wins over the geographic one. A user-defined projected code falls back to
  // the geographic code, so 32767 with 4326 gives 4326.
  int32_t projected = 0, geographic = 0;
  for (uint64_t k = 0; k < keys && 16 + 8 * k <= body.size(); ++k) {
    const uint8_t* key = body.data() + 8 + 8 * k;
    const uint16_t id = lasGet<uint16_t>(key);
    // A location other than 0 means the value is kept in another record, not in this entry.
    if (lasGet<uint16_t>(key + 2) != 0) continue;
    const uint16_t value = lasGet<uint16_t>(key + 6);
    if (id == 3072) projected = value;
    if (id == 2048) geographic = value;
  }
  // 32767 is user-defined: no code at all.
  epsg = projected != 0 && projected != 32767 ? projected : geographic == 32767 ? 0 : geographic;
}

bool readLasFile(const std::string& path, uint64_t maxPoints, PointCloud& out, std::string* error) {
  // Read in chunks, so any size will do; a pipe or folder is refused.
  InputFile input;
  std::string reason;
  if (!input.open(path, UINT64_MAX, &reason)) {
    setLasError(error, "cannot read " + reason);
    return false;
  }
  const uint64_t fileSize = input.size();
  std::unique_ptr<std::FILE, LasFileCloser> file(input.release(&reason));
  if (!file) {
    setLasError(error, "cannot read " + reason);
    return false;
  }
  std::FILE* f = file.get();
  uint8_t header[kLasHeaderRead] = {};
  const size_t got = std::fread(header, 1, sizeof header, f);
  if (got < kLasMinHeader || std::memcmp(header, "LASF", 4) != 0) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    setLasError(error, ext == ".laz" ? "LAZ (compressed) is not supported: decompress it to .las "
                                       "(laszip -i in.laz -o out.las)"
                                     : "not a LAS file");
    return false;
  }
  // LASzip marks compressed points with the top bit of the format byte, so a renamed .laz is
  // caught here too.
  if (header[104] & 0x80) {
    setLasError(error, "LAZ (compressed) is not supported: decompress it to .las");
    return false;
  }
  const uint32_t format = header[104] & 0x3f;
  const uint32_t recordLength = lasGet<uint16_t>(header + 105);
  // A record of 20 bytes holds the position, intensity and class of every format read below; the
  // check also keeps zero out of the divisions by recordLength.
  if (format > 10 || recordLength < 20) {
    setLasError(error, "unsupported LAS point format " + std::to_string(format));
    return false;
  }
  const uint32_t minor = header[25];
  const uint32_t headerSize = lasGet<uint16_t>(header + 94);
  const uint64_t pointOffset = lasGet<uint32_t>(header + 96);
  const uint32_t vlrCount = lasGet<uint32_t>(header + 100);
  uint64_t count = lasGet<uint32_t>(header + 107);
  // Version 1.4 has a 64-bit count for files whose old 32-bit field is 0. It ends at byte 255, so
  // that much must have been read.
  if (minor >= 4 && got >= 255 && count == 0) count = lasGet<uint64_t>(header + 247);
  const double scale[3] = {lasGet<double>(header + 131), lasGet<double>(header + 139),
                           lasGet<double>(header + 147)};
  const double offset[3] = {lasGet<double>(header + 155), lasGet<double>(header + 163),
                            lasGet<double>(header + 171)};

  // The refusals above leave the caller's cloud untouched; from here on its old content is gone.
  out = PointCloud{};
  // Projection records; a huge declared count ends at the end of the file.
  if (lasSeek(f, headerSize)) {
    std::vector<uint8_t> body;
    for (uint32_t v = 0; v < vlrCount; ++v) {
      uint8_t vlr[kLasVlrHeader];
      if (std::fread(vlr, 1, sizeof vlr, f) != sizeof vlr) break;
      const uint16_t recordId = lasGet<uint16_t>(vlr + 18);
      const uint16_t length = lasGet<uint16_t>(vlr + 20);
      // An id that fills all 16 bytes has no closing zero.
      const std::string user(reinterpret_cast<const char*>(vlr + 2),
                             strnlen(reinterpret_cast<const char*>(vlr + 2), 16));
      const bool wanted = user == "LASF_Projection" && (recordId == 34735 || recordId == 2112);
      if (!wanted) {
        if (fseeko(f, length, SEEK_CUR) != 0) break;
        continue;
      }
      body.resize(length);
      if (std::fread(body.data(), 1, length, f) != length) break;
      if (recordId == 34735) {
        readLasGeoKeys(body, out.epsg);
      } else {
        const int32_t code =
            wktEpsg(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        // A WKT without a code leaves the one found earlier in place.
        if (code != 0) out.epsg = code;
      }
    }
  }

  // Only the records the file holds count: a header may declare far more,
  // and thinning by its count would keep next to nothing.
  const uint64_t present = fileSize > pointOffset ? (fileSize - pointOffset) / recordLength : 0;
  out.totalPoints = count;
  count = std::min(count, present);
  // Rounded up to stay within the budget: 1000 points with a limit of 300 give a step of 4 and 250
  // points, where a step of 3 would keep 334.
  const uint64_t step =
      maxPoints > 0 && count > maxPoints ? (count + maxPoints - 1) / maxPoints : 1;
  const uint32_t colourAt = lasColourOffset(format);
  out.hasColours = colourAt != 0;
  const bool readColours = colourAt != 0 && colourAt + 6 <= recordLength;
  const uint32_t classAt = format <= 5 ? 15 : 16;

  const uint64_t kept = (count + step - 1) / step;
  out.positions.reserve(kept);
  out.intensities.reserve(kept);
  out.classes.reserve(kept);
  if (readColours) out.colours.reserve(kept * 3);

  // Long records mean fewer per chunk: at 65535 bytes each, 1024 fit. The result cannot be 0, as
  // the length is a 16-bit field.
  const uint64_t chunkRecords = std::min(kLasChunkRecords, kLasChunkBytes / recordLength);
  std::vector<uint8_t> chunk;
  if (lasSeek(f, pointOffset)) {
    // The records the file holds bound the buffer: a small file never
    // gets a chunk sized for what its header claims.
    chunk.resize(std::min(chunkRecords, count) * recordLength);
    uint64_t index = 0;
    while (index < count) {
      const uint64_t want = std::min(chunkRecords, count - index);
      const size_t bytes = std::fread(chunk.data(), 1, want * recordLength, f);
      // A record cut off by the end of the file is dropped by the division.
      const uint64_t records = bytes / recordLength;
      if (records == 0) break;
      // The first record of this chunk that the stride takes.
      uint64_t r = (step - index % step) % step;
      for (; r < records; r += step) {
        const uint8_t* p = chunk.data() + r * recordLength;
        const glm::dvec3 pos(double(lasGet<int32_t>(p)) * scale[0] + offset[0],
                             double(lasGet<int32_t>(p + 4)) * scale[1] + offset[1],
                             double(lasGet<int32_t>(p + 8)) * scale[2] + offset[2]);
        out.positions.push_back(pos);
        // The bounds cover the kept points, not those the stride passes over.
        out.min = glm::min(out.min, pos);
        out.max = glm::max(out.max, pos);
        out.intensities.push_back(lasGet<uint16_t>(p + 12));
        // Up to format 5 the class shares its byte with three flag bits, which the mask removes.
        out.classes.push_back(format <= 5 ? uint8_t(p[classAt] & 0x1f) : p[classAt]);
        if (readColours) {
          for (uint32_t c = 0; c < 3; ++c) {
            const uint16_t v = lasGet<uint16_t>(p + colourAt + 2 * c);
            // Some writers put 8-bit colour into the 16-bit fields: 200 stays 200, and 51200
            // becomes 200 as well.
            out.colours.push_back(v <= 255 ? uint8_t(v) : uint8_t(v >> 8));
          }
        }
      }
      index += records;
      if (records < want) break;
    }
  }
  if (out.positions.empty()) {
    setLasError(error, "the LAS file has no points");
    return false;
  }
  return true;
}

}  // namespace

bool readLas(const std::string& path, uint64_t maxPoints, PointCloud& out, std::string* error) {
  try {
    return readLasFile(path, maxPoints, out, error);
  } catch (const std::bad_alloc&) {
    out = PointCloud{};
    setLasError(error, "not enough memory to read " + path);
    return false;
  }
}

}  // namespace tarvane
