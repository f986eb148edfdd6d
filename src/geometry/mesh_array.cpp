#include "geometry/mesh_array.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace tarvane {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kBlockBytes = size_t(8) << 20;
// Larger arrays stay ordinary heap blocks, so a block holds many arrays.
constexpr size_t kMaxPacked = kBlockBytes / 8;
constexpr size_t kFirstOffset = 64;  // past the block's own head
// Freed blocks kept for the next build (another map, a rebuild): memory the
// process has touched before costs next to nothing to fill again, fresh
// memory costs more than the build. As many are kept as were ever live at
// once, so the same map built again finds all it needs, within bounds. The
// system may take them back meanwhile.
constexpr size_t kMinKeptBlocks = 32;
constexpr size_t kMaxKeptBlocks = 128;

std::atomic<int64_t> gBlocks{0};      // holding arrays or packed into
std::atomic<int64_t> gPeakBlocks{0};  // the most gBlocks has been

// At the start of every block: one reference per live array in it, plus one
// while a thread still packs into it.
struct BlockHead {
  std::atomic<int64_t> refs{1};
};

// Before every array; null block for a heap block.
struct alignas(kMeshArrayAlign) ArrayHead {
  BlockHead* block = nullptr;
};
static_assert(sizeof(ArrayHead) == kMeshArrayAlign);

struct KeptBlocks {
  std::mutex mutex;
  std::vector<void*> blocks;
};

// Never destroyed: arrays in static objects may be freed after it would be.
KeptBlocks& keptBlocks() {
  static KeptBlocks* kept = new KeptBlocks;
  return *kept;
}

void* keptBlock() {
  KeptBlocks& kept = keptBlocks();
  std::lock_guard lock(kept.mutex);
  if (kept.blocks.empty()) return nullptr;
  void* block = kept.blocks.back();
  kept.blocks.pop_back();
  return block;
}

void* mapBlock() {
  if (void* kept = keptBlock()) return kept;
  void* raw = mmap(nullptr, kBlockBytes + kHugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  // Aligned to a huge page, so that the whole block can be huge pages.
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t base = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (base > start) munmap(raw, base - start);
  if (const size_t tail = start + kHugePage - base)
    munmap(reinterpret_cast<void*>(base + kBlockBytes), tail);
  madvise(reinterpret_cast<void*>(base), kBlockBytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(base);
}

BlockHead* newBlock() {
  void* memory = mapBlock();
  if (!memory) return nullptr;
  const int64_t live = gBlocks.fetch_add(1, std::memory_order_relaxed) + 1;
  int64_t peak = gPeakBlocks.load(std::memory_order_relaxed);
  while (live > peak && !gPeakBlocks.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return new (memory) BlockHead;
}

void dropBlock(void* block) {
  KeptBlocks& kept = keptBlocks();
  {
    std::lock_guard lock(kept.mutex);
    const size_t keep = std::clamp(size_t(gPeakBlocks.load(std::memory_order_relaxed)),
                                   kMinKeptBlocks, kMaxKeptBlocks);
    if (kept.blocks.size() < keep) {
      madvise(block, kBlockBytes, MADV_FREE);
      kept.blocks.push_back(block);
      return;
    }
  }
  munmap(block, kBlockBytes);
}

void unref(BlockHead* block) {
  if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~BlockHead();
    gBlocks.fetch_sub(1, std::memory_order_relaxed);
    dropBlock(block);
  }
}

// The calling thread's open block; given up when the thread ends.
struct Packer {
  int32_t depth = 0;
  BlockHead* block = nullptr;
  size_t used = 0;

  ~Packer() { unref(block); }

  void* take(size_t bytes) {
    const size_t need =
        sizeof(ArrayHead) + ((bytes + kMeshArrayAlign - 1) & ~(kMeshArrayAlign - 1));
    if (!block || used + need > kBlockBytes) {
      BlockHead* fresh = newBlock();
      if (!fresh) return nullptr;
      unref(block);
      block = fresh;
      used = kFirstOffset;
    }
    auto* head = reinterpret_cast<ArrayHead*>(reinterpret_cast<char*>(block) + used);
    used += need;
    head->block = block;
    block->refs.fetch_add(1, std::memory_order_relaxed);
    return head + 1;
  }
};

Packer& packer() {
  thread_local Packer p;
  return p;
}

}  // namespace

int64_t packedMeshBlocks() { return gBlocks.load(std::memory_order_relaxed); }

PackedMeshes::PackedMeshes() { ++packer().depth; }

PackedMeshes::~PackedMeshes() { --packer().depth; }

void* allocateMeshBytes(size_t bytes) {
  Packer& p = packer();
  if (p.depth > 0 && bytes <= kMaxPacked)
    if (void* packed = p.take(bytes)) return packed;
  auto* head = static_cast<ArrayHead*>(std::malloc(sizeof(ArrayHead) + bytes));
  if (!head) throw std::bad_alloc();
  head->block = nullptr;
  return head + 1;
}

void freeMeshBytes(void* p) noexcept {
  if (!p) return;
  ArrayHead* head = static_cast<ArrayHead*>(p) - 1;
  if (head->block)
    unref(head->block);
  else
    std::free(head);
}

}  // namespace tarvane
