#pragma once

// Room for a large file's whole text, not zero-filled first. Fresh memory
// costs a fault on the first touch of every 4 KiB page, which on a large
// file costs more than reading it: a text of a huge page or more goes into
// memory advised to come in huge pages, aligned to them.

#include <cstddef>
#include <memory>

namespace tarvane {

class HugeBuffer {
 public:
  // Throws std::bad_alloc when there is no room.
  explicit HugeBuffer(size_t bytes);
  ~HugeBuffer();
  HugeBuffer(const HugeBuffer&) = delete;
  HugeBuffer& operator=(const HugeBuffer&) = delete;

  char* data() { return data_; }

 private:
  std::unique_ptr<char[]> heap_;
  void* mapped_ = nullptr;
  size_t mappedBytes_ = 0;
  char* data_ = nullptr;
};

}  // namespace tarvane
