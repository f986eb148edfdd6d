/*
 * Builds byte-exact TIFF and LAS files from a few settable fields, for the import tests to read
 * back. A test fills a builder, changes what it wants to try, calls bytes() and writes the result
 * to disk. Offsets, counts and sizes are worked out in bytes() or header() from the contents, so
 * they agree unless a test overrides them. The builders don't check that the fields suit each
 * other.
 */
#pragma once

// Small TIFF and LAS files built in memory, each with only the fields a
// test needs.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace tarvane {

// A classic TIFF: header, the blocks, then one image directory whose
// values that do not fit in an entry follow it.
struct TiffBuild {
  struct Field {
    uint16_t tag = 0;
    uint16_t type = 0;
    std::vector<double> values;  // numbers by type, or the bytes of an ASCII text
  };
  // Governs the header, the directory and its values, but not the blocks: their samples have to be
  // written in the same order by the caller.
  bool big = false;
  std::vector<Field> fields;
  // Strips or tiles in file order; bytes() derives their offsets and lengths.
  std::vector<std::vector<uint8_t>> blocks;
  bool tiled = false;  // offsets and counts go to tags 324/325, else 273/279
  // False leaves out the byte counts, for a file whose reader has to do without them.
  bool withCounts = true;

  // Appends and doesn't replace: a tag set twice gives two entries. Fields may be added in any
  // order, as bytes() sorts them.
  TiffBuild& set(uint16_t tag, uint16_t type, std::vector<double> values) {
    fields.push_back({tag, type, std::move(values)});
    return *this;
  }
  TiffBuild& text(uint16_t tag, const std::string& s) {
    std::vector<double> v(s.begin(), s.end());
    // TIFF counts the closing zero as part of the text.
    v.push_back(0);
    return set(tag, 2, v);
  }

  static uint32_t typeSize(uint16_t type) {
    switch (type) {
      case 3:
      case 8:
        return 2;
      case 4:
      case 9:
      case 11:
        return 4;
      case 5:
      case 12:
        return 8;
      default:
        return 1;
    }
  }
  // Writes the low n bytes of v in the file's byte order: 42 in two bytes is 2A 00, or 00 2A when
  // big.
  void put(std::vector<uint8_t>& out, uint64_t v, int n) const {
    for (int k = 0; k < n; ++k) {
      const int shift = big ? 8 * (n - 1 - k) : 8 * k;
      out.push_back(uint8_t(v >> shift));
    }
  }
  void putValue(std::vector<uint8_t>& out, uint16_t type, double v) const {
    switch (type) {
      case 3:
      case 8:
        // Going through a signed integer keeps negative values defined, so -1 becomes FF FF;
        // converting a negative double straight to an unsigned type is undefined.
        put(out, uint16_t(int32_t(v)), 2);
        break;
      case 4:
      case 9:
        put(out, uint32_t(int64_t(v)), 4);
        break;
      case 11: {
        const float f = float(v);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        put(out, u, 4);
        break;
      }
      case 12: {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        put(out, u, 8);
        break;
      }
      case 5:
        // A rational is written in thousandths, 0.5 as 500 / 1000, so finer digits are lost.
        put(out, uint32_t(v * 1000), 4);
        put(out, 1000, 4);
        break;
      default:
        out.push_back(uint8_t(int32_t(v)));
    }
  }

  // Lays out the 8 header bytes, the blocks, the directory and then the values too long for their
  // entries. It works on a copy of the fields, so it can be called again after further changes.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    out.push_back(big ? 'M' : 'I');
    out.push_back(big ? 'M' : 'I');
    put(out, 42, 2);
    put(out, 0, 4);  // directory offset, set below
    std::vector<double> offsets, counts;
    for (const auto& b : blocks) {
      offsets.push_back(double(out.size()));
      counts.push_back(double(b.size()));
      out.insert(out.end(), b.begin(), b.end());
    }
    std::vector<Field> all = fields;
    if (!blocks.empty()) {
      all.push_back({uint16_t(tiled ? 324 : 273), 4, offsets});
      if (withCounts) all.push_back({uint16_t(tiled ? 325 : 279), 4, counts});
    }
    // TIFF wants the entries in ascending order of tag. The stable sort keeps repeated tags in the
    // order they were added.
    std::stable_sort(all.begin(), all.end(),
                     [](const Field& a, const Field& b) { return a.tag < b.tag; });
    // The directory has to start at an even offset.
    if (out.size() % 2) out.push_back(0);
    const uint32_t dir = uint32_t(out.size());
    // Now that the position is known, it replaces the zeros at bytes 4 to 7 of the header.
    for (int k = 0; k < 4; ++k) out[4 + k] = uint8_t(big ? dir >> (8 * (3 - k)) : dir >> (8 * k));
    put(out, all.size(), 2);
    // Where the tail will begin: after the 2-byte entry count, 12 bytes per entry and the 4-byte
    // link to a next directory. A directory at 24 with 9 entries gives 24 + 2 + 108 + 4 = 138.
    uint64_t extra = dir + 2 + 12 * all.size() + 4;
    std::vector<uint8_t> tail;
    for (const Field& f : all) {
      put(out, f.tag, 2);
      put(out, f.type, 2);
      put(out, f.values.size(), 4);
      std::vector<uint8_t> data;
      for (double v : f.values) putValue(data, f.type, v);
      // Up to 4 bytes sit in the entry itself, padded with zeros behind the value in either byte
      // order; longer data leaves its offset there instead.
      if (data.size() <= 4) {
        data.resize(4, 0);
        out.insert(out.end(), data.begin(), data.end());
      } else {
        put(out, extra + tail.size(), 4);
        tail.insert(tail.end(), data.begin(), data.end());
        // Keeps the next value's offset even.
        if (tail.size() % 2) tail.push_back(0);
      }
    }
    put(out, 0, 4);  // no next directory
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  }
};

// A single-band or multi-band image in one strip of raw samples.
inline TiffBuild tiffImage(uint32_t width, uint32_t height, uint32_t bits, uint32_t format,
                           std::vector<uint8_t> samples, uint32_t spp = 1,
                           uint32_t photometric = 1) {
  TiffBuild b;
  b.set(256, 4, {double(width)})
      .set(257, 4, {double(height)})
      .set(258, 3, std::vector<double>(spp, bits))
      .set(259, 3, {1})
      .set(262, 3, {double(photometric)})
      .set(277, 3, {double(spp)})
      .set(278, 4, {double(height)})
      .set(339, 3, std::vector<double>(spp, format));
  b.blocks.push_back(std::move(samples));
  return b;
}

// Appends a value's bytes in little- or big-endian order.
template <typename T>
void tiffPutSample(std::vector<uint8_t>& out, T value, bool big) {
  uint8_t b[sizeof(T)];
  // Takes the bytes as they lie in memory, so the two orders come out right on a little-endian
  // host, as do the LAS fields below.
  std::memcpy(b, &value, sizeof(T));
  for (size_t k = 0; k < sizeof(T); ++k) out.push_back(big ? b[sizeof(T) - 1 - k] : b[k]);
}

// LAS point records of one format, with a header of the given version.
struct LasBuild {
  uint8_t minor = 2;
  uint8_t format = 3;
  // Fits format 3: 20 bytes of basics, 8 of time and 6 of colour. Change it together with the
  // format.
  uint16_t recordLength = 34;
  uint32_t legacyCount = 0xffffffffu;  // all records unless set
  // 0 stands for the real number of points; header() writes it from minor version 4 on.
  uint64_t count64 = 0;
  // One scale and offset serve all three axes: a stored x of 1234 means 12.34.
  double scale = 0.01;
  double offset = 0.0;
  std::vector<std::vector<uint8_t>> vlrs;  // whole records, header included
  struct Point {
    int32_t x = 0, y = 0, z = 0;
    uint16_t intensity = 0;
    uint8_t classByte = 0;
    uint16_t r = 0, g = 0, b = 0;
  };
  std::vector<Point> points;

  // Overwrites n bytes at a fixed position, growing the buffer with zeros if it is too short.
  static void put(std::vector<uint8_t>& out, size_t at, const void* p, size_t n) {
    if (out.size() < at + n) out.resize(at + n, 0);
    std::memcpy(out.data() + at, p, n);
  }

  void addGeoKeys(std::vector<uint16_t> keys) {  // (id, location, count, value) each
    std::vector<uint8_t> body(8, 0);
    // The directory's head carries the number of keys, so the flat list must come in whole groups
    // of four.
    const uint16_t head[4] = {1, 1, 0, uint16_t(keys.size() / 4)};
    std::memcpy(body.data(), head, 8);
    for (uint16_t k : keys) {
      body.push_back(uint8_t(k));
      body.push_back(uint8_t(k >> 8));
    }
    addVlr("LASF_Projection", 34735, body);
  }
  void addVlr(const std::string& user, uint16_t id, const std::vector<uint8_t>& body) {
    // The record header is 54 bytes: the user name at 2, cut to 16 bytes, the id at 18 and the
    // body's length at 20. The length has 16 bits, so a body can have at most 65535 bytes.
    std::vector<uint8_t> v(54, 0);
    std::memcpy(v.data() + 2, user.data(), std::min<size_t>(user.size(), 16));
    const uint16_t length = uint16_t(body.size());
    std::memcpy(v.data() + 18, &id, 2);
    std::memcpy(v.data() + 20, &length, 2);
    v.insert(v.end(), body.begin(), body.end());
    vlrs.push_back(v);
  }

  // The header and records; the points follow the header and its records.
  std::vector<uint8_t> header(uint64_t records) const {
    const uint16_t headerSize = minor >= 4 ? 375 : 227;
    std::vector<uint8_t> out(headerSize, 0);
    std::memcpy(out.data(), "LASF", 4);
    out[24] = 1;
    out[25] = minor;
    put(out, 94, &headerSize, 2);
    size_t vlrBytes = 0;
    for (const auto& v : vlrs) vlrBytes += v.size();
    // With version 1.2 and one geo key this is 227 + 54 + 16 = 297.
    const uint32_t pointOffset = uint32_t(headerSize + vlrBytes);
    put(out, 96, &pointOffset, 4);
    const uint32_t nv = uint32_t(vlrs.size());
    put(out, 100, &nv, 4);
    out[104] = format;
    put(out, 105, &recordLength, 2);
    // Lets a test write a count that disagrees with the records, 0 included.
    const uint32_t legacy = legacyCount == 0xffffffffu ? uint32_t(records) : legacyCount;
    put(out, 107, &legacy, 4);
    for (int k = 0; k < 3; ++k) {
      put(out, 131 + 8 * k, &scale, 8);
      put(out, 155 + 8 * k, &offset, 8);
    }
    if (minor >= 4) {
      const uint64_t c = count64 ? count64 : records;
      put(out, 247, &c, 8);
    }
    for (const auto& v : vlrs) out.insert(out.end(), v.begin(), v.end());
    return out;
  }
  std::vector<uint8_t> record(const Point& p) const {
    std::vector<uint8_t> r(recordLength, 0);
    put(r, 0, &p.x, 4);
    put(r, 4, &p.y, 4);
    put(r, 8, &p.z, 4);
    put(r, 12, &p.intensity, 2);
    // Formats from 6 on keep the class one byte later.
    r[format <= 5 ? 15 : 16] = p.classByte;
    const uint32_t at = format == 2 ? 20 : format == 3 || format == 5 ? 28 : format >= 7 ? 30 : 0;
    // An offset of 0 means the format has no colour. The length check keeps put from growing the
    // record, which would shift the points after it.
    if (at && format != 9 && at + 6 <= recordLength) {
      put(r, at, &p.r, 2);
      put(r, at + 2, &p.g, 2);
      put(r, at + 4, &p.b, 2);
    }
    return r;
  }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out = header(points.size());
    for (const Point& p : points) {
      const auto r = record(p);
      out.insert(out.end(), r.begin(), r.end());
    }
    return out;
  }
};

inline void writeUnderlayBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, closed at the end of the statement, so the file is complete when
  // the caller opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace tarvane
