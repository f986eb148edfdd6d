/*
 * Gives out memory that it does not fill first, from one of two sources: an anonymous mapping for
 * 2 MiB and more, or the heap for smaller sizes and when the mapping fails.
 */
#include "diag/huge_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace tarvane {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}  // namespace

HugeBuffer::HugeBuffer(size_t bytes) {
  if (bytes >= kHugePage) {
    // The extra huge page leaves room to round up: a mapping at 0x7f0000001000 puts data_ at
    // 0x7f0000200000.
    const size_t length = bytes + kHugePage;
    void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw != MAP_FAILED) {
      mapped_ = raw;
      mappedBytes_ = length;
      const uintptr_t base = (reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1);
      data_ = reinterpret_cast<char*>(base);
      madvise(data_, (bytes + kHugePage - 1) & ~(kHugePage - 1), MADV_HUGEPAGE);
      return;
    }
  }
  heap_ = std::make_unique_for_overwrite<char[]>(std::max<size_t>(bytes, 1));
  data_ = heap_.get();
}

HugeBuffer::~HugeBuffer() {
  if (mapped_) munmap(mapped_, mappedBytes_);
}

}  // namespace tarvane
