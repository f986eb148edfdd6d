#pragma once

// Reads a stored zip archive back through its central directory, as an
// outside reader would find its entries.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarvane {

struct ReadZipEntry {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  std::string data;
};

inline uint32_t zipNumber(const std::string& bytes, size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | uint8_t(bytes.at(at + size_t(i)));
  return v;
}

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entries in directory order; empty when the end record is missing.
inline std::vector<ReadZipEntry> readZip(const std::string& bytes) {
  std::vector<ReadZipEntry> entries;
  if (bytes.size() < 22 || bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") != 0) return entries;
  const size_t end = bytes.size() - 22;
  const uint32_t count = zipNumber(bytes, end + 10, 2);
  size_t at = zipNumber(bytes, end + 16, 4);
  for (uint32_t i = 0; i < count; ++i) {
    ReadZipEntry e;
    e.flags = uint16_t(zipNumber(bytes, at + 8, 2));
    e.method = uint16_t(zipNumber(bytes, at + 10, 2));
    e.crc = zipNumber(bytes, at + 16, 4);
    const uint32_t size = zipNumber(bytes, at + 20, 4);
    const uint32_t nameLength = zipNumber(bytes, at + 28, 2);
    const uint32_t local = zipNumber(bytes, at + 42, 4);
    e.name = bytes.substr(at + 46, nameLength);
    const uint32_t localName = zipNumber(bytes, local + 26, 2);
    e.data = bytes.substr(local + 30 + localName, size);
    entries.push_back(e);
    at += 46 + nameLength;
  }
  return entries;
}

inline std::vector<std::string> zipNames(const std::vector<ReadZipEntry>& entries) {
  std::vector<std::string> names;
  for (const ReadZipEntry& e : entries) names.push_back(e.name);
  return names;
}

inline const ReadZipEntry* zipEntry(const std::vector<ReadZipEntry>& entries,
                                    const std::string& name) {
  for (const ReadZipEntry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}
// The entry would point into a list that is gone at the end of the call.
const ReadZipEntry* zipEntry(std::vector<ReadZipEntry>&& entries, const std::string& name) = delete;

}  // namespace tarvane
