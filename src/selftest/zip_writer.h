#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

// One file of an archive: its path inside it ("/" between folders, UTF-8),
// its bytes and their CRC-32.
struct ZipEntry {
  std::string name;
  std::string data;
  uint32_t crc = 0;
};

// An archive of stored (uncompressed) entries in the plain zip format, built
// in memory and written in one go. Its sizes and offsets are 32 bits and its
// entry count 16 bits, so it refuses any entry that would take it past
// either; once one was refused it takes no more, so what it holds is a
// leading part of what it was given.
class ZipWriter {
 public:
  // The format's limits; tests lower them.
  uint64_t maxBytes = 0xFFFFFFFFull;
  size_t maxEntries = 0xFFFF;

  // False, adding nothing, when the entry does not fit.
  bool addEntry(const std::string& name, std::string data);
  // Reads the whole file (UTF-8 path), one the program wrote: false, adding
  // nothing, when it cannot be read, does not fit or is a symbolic link
  // (not followed: a report takes no file a link put in its place names).
  bool addFile(const std::string& name, const std::string& path);
  // Writes the archive over path through a temporary file, so that a failed
  // write leaves an earlier archive whole. Error: "cannot write <path>".
  bool write(const std::string& path, std::string* error) const;
  // The archive's bytes, with the time and date stamped on every entry.
  std::string bytes(uint16_t dosTime, uint16_t dosDate) const;

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // Whether an entry was refused for the limits.
  bool full() const { return full_; }

 private:
  bool fits(size_t nameBytes, uint64_t dataBytes);

  std::vector<ZipEntry> entries_;
  uint64_t size_ = 22;  // the archive's bytes so far, end record included
  bool full_ = false;
};

// The DOS time and date of the local time now.
void dosTimeNow(uint16_t& time, uint16_t& date);

}  // namespace tarvane
