#include "files/map_file.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "diag/input_file.h"
#include "files/json_internal.h"
#include "files/replace_file.h"
#include "model/refusal.h"

namespace tarvane {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// Room for a map's whole text, not zero-filled first. Fresh memory costs a
// fault on the first touch of every 4 KiB page, which on a large map cost
// more than reading the file: a text of a huge page or more goes into
// memory advised to come in huge pages, aligned to them.
class MapText {
 public:
  // Throws std::bad_alloc when there is no room.
  explicit MapText(size_t bytes) {
    if (bytes >= kHugePage) {
      const size_t length = bytes + kHugePage;
      void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (raw != MAP_FAILED) {
        mapped_ = raw;
        mappedBytes_ = length;
        const uintptr_t base =
            (reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1);
        data_ = reinterpret_cast<char*>(base);
        madvise(data_, (bytes + kHugePage - 1) & ~(kHugePage - 1), MADV_HUGEPAGE);
        return;
      }
    }
    heap_ = std::make_unique_for_overwrite<char[]>(std::max<size_t>(bytes, 1));
    data_ = heap_.get();
  }
  ~MapText() {
    if (mapped_) munmap(mapped_, mappedBytes_);
  }
  MapText(const MapText&) = delete;
  MapText& operator=(const MapText&) = delete;

  char* data() { return data_; }

 private:
  std::unique_ptr<char[]> heap_;
  void* mapped_ = nullptr;
  size_t mappedBytes_ = 0;
  char* data_ = nullptr;
};

}  // namespace

bool loadMapFile(Network& target, const std::string& path, std::string* error) {
  // A pipe, folder or device is refused before a byte is read, and so is a
  // file larger than any map: its buffer alone could end the program.
  InputFile in;
  std::string reason;
  if (!in.open(path, kMapFileMaxBytes, &reason)) {
    setError(error, "cannot open " + reason);
    return false;
  }
  // Read whole: parsing from memory is faster than from the stream, and a
  // text that fails to read is parsed a second time (see mapFromJsonChars).
  std::optional<MapText> text;
  try {
    text.emplace(size_t(in.size()));
  } catch (const std::bad_alloc&) {
    setError(error,
             "cannot open " + path + ": not enough memory to read " + byteSizeText(in.size()));
    return false;
  }
  uint64_t got = 0;
  if (!in.read(text->data(), got, &reason)) {
    setError(error, "cannot read " + reason);
    return false;
  }
  return mapFromJsonChars(target, text->data(), size_t(got), error);
}

bool saveMapFile(const Network& net, const std::string& path, std::string* error) {
  // The whole text exists before the file is touched: a map that cannot be
  // written (a name that is not UTF-8) fails here with the old file intact.
  std::string text;
  try {
    text = dumpJson(mapToJson(net, true), 1, true);
  } catch (const std::exception& e) {
    setError(error, e.what());
    return false;
  }
  // What is saved must open again: a text past the reader's bound is
  // refused with the reader's words, and the old file stays.
  if (text.size() > kMapFileMaxBytes) {
    setError(error, "cannot write " + path + ": " + tooLargeText(text.size(), kMapFileMaxBytes));
    return false;
  }
  return replaceFile(path, text, error);
}

bool mapFromJsonText(Network& target, const std::string& text, std::string* error) {
  return mapFromJsonChars(target, text.data(), text.size(), error);
}

std::string mapToJsonText(const Network& net, int indent, bool terrain) {
  return dumpJson(mapToJson(net, terrain), indent, false);
}

}  // namespace tarvane
