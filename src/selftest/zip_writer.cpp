/*
 * Collects uncompressed entries in memory, then lays them out as a zip archive and hands the
 * result to replaceFile in one piece. An addition must pass fits(), which counts its share of the
 * directory as well, so size_ equals the length bytes() will produce. A refusal sets full_, which
 * blocks later additions. bytes() writes headers with data first, then the directory that points
 * back at them, then the end record.
 */
#include "selftest/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "diag/input_file.h"
#include "files/little_endian.h"
#include "files/replace_file.h"

namespace tarvane {

namespace {

constexpr uint64_t kLocalHeaderBytes = 30;
constexpr uint64_t kCentralHeaderBytes = 46;

uint32_t crcOf(const std::string& data) {
  // zlib takes 32-bit lengths: longer data goes in pieces.
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
  size_t left = data.size();
  // Empty data skips the loop and gives 0; otherwise each call carries on from the crc of the
  // piece before.
  while (left > 0) {
    const uInt piece = uInt(std::min<size_t>(left, 0x40000000u));
    crc = crc32(crc, bytes, piece);
    bytes += piece;
    left -= piece;
  }
  return uint32_t(crc);
}

}  // namespace

bool ZipWriter::fits(size_t nameBytes, uint64_t dataBytes) {
  // The name counts twice because it follows both headers. A 5-byte name with 10 bytes of data
  // adds 30 + 46 + 10 + 10 = 96, so a first entry takes size_ from 22 to 118.
  const uint64_t grow =
      kLocalHeaderBytes + kCentralHeaderBytes + 2 * uint64_t(nameBytes) + dataBytes;
  if (full_ || nameBytes > 0xFFFF || entries_.size() + 1 > maxEntries || size_ + grow > maxBytes) {
    full_ = true;
    return false;
  }
  return true;
}

bool ZipWriter::addEntry(const std::string& name, std::string data) {
  if (!fits(name.size(), data.size())) return false;
  size_ += kLocalHeaderBytes + kCentralHeaderBytes + 2 * uint64_t(name.size()) + data.size();
  ZipEntry entry;
  entry.name = name;
  // Has to come before the move, which gives the bytes away.
  entry.crc = crcOf(data);
  entry.data = std::move(data);
  entries_.push_back(std::move(entry));
  return true;
}

bool ZipWriter::addFile(const std::string& name, const std::string& path) {
  // A file that would not fit is not read at all (and fills the archive).
  InputFile in;
  if (!in.openOwn(path, UINT64_MAX, nullptr) || !fits(name.size(), in.size())) return false;
  std::string data;
  if (!in.readAll(data, nullptr)) return false;
  // Goes through fits() again, this time with the number of bytes really read.
  return addEntry(name, std::move(data));
}

namespace {

// The fields a local header and its directory entry share, from the flags
// (UTF-8 names, stored) to the name's length.
void putEntryFields(std::string& out, const ZipEntry& e, uint16_t dosTime, uint16_t dosDate) {
  putLe16(out, 0x0800);
  putLe16(out, 0);
  putLe16(out, dosTime);
  putLe16(out, dosDate);
  putLe32(out, e.crc);
  putLe32(out, uint32_t(e.data.size()));
  putLe32(out, uint32_t(e.data.size()));
  putLe16(out, uint32_t(e.name.size()));
}

}  // namespace

std::string ZipWriter::bytes(uint16_t dosTime, uint16_t dosDate) const {
  std::string out;
  out.reserve(size_t(size_));
  std::vector<uint32_t> offsets;
  offsets.reserve(entries_.size());
  for (const ZipEntry& e : entries_) {
    // Taken before the header goes out, since the directory must point at the header's first byte,
    // not at the data.
    offsets.push_back(uint32_t(out.size()));
    out += "PK";
    out.push_back(3);
    out.push_back(4);
    putLe16(out, 20);
    putEntryFields(out, e, dosTime, dosDate);
    putLe16(out, 0);
    out += e.name;
    out += e.data;
  }
  const uint32_t directoryOffset = uint32_t(out.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    const ZipEntry& e = entries_[i];
    out += "PK";
    out.push_back(1);
    out.push_back(2);
    putLe16(out, 20);
    putLe16(out, 20);
    putEntryFields(out, e, dosTime, dosDate);
    putLe16(out, 0);
    putLe16(out, 0);
    putLe16(out, 0);
    putLe16(out, 0);
    putLe32(out, 0);
    putLe32(out, offsets[i]);
    out += e.name;
  }
  const uint32_t directoryBytes = uint32_t(out.size() - directoryOffset);
  out += "PK";
  out.push_back(5);
  out.push_back(6);
  putLe16(out, 0);
  putLe16(out, 0);
  putLe16(out, uint32_t(entries_.size()));
  putLe16(out, uint32_t(entries_.size()));
  putLe32(out, directoryBytes);
  putLe32(out, directoryOffset);
  putLe16(out, 0);
  return out;
}

bool ZipWriter::write(const std::string& path, std::string* error) const {
  uint16_t time = 0, date = 0;
  dosTimeNow(time, date);
  if (replaceFile(path, bytes(time, date))) return true;
  if (error) *error = "cannot write " + path;
  return false;
}

void dosTimeNow(uint16_t& time, uint16_t& date) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Seconds are kept in steps of two: 13:45:30 gives 13 * 2048 + 45 * 32 + 15 = 28079.
  time = uint16_t(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
  // Years count from 1980 and months from 1: tm_year 100, tm_mon 2, tm_mday 5 give 20 * 512 + 3 *
  // 32 + 5 = 10341.
  date = uint16_t((local.tm_year + 1900 - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
}

}  // namespace tarvane
