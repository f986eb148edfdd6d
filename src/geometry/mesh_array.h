#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace tarvane {

// Storage of the mesh arrays. Outside a PackedMeshes scope an array is an
// ordinary heap block. Inside one, arrays are packed one after another into
// blocks of a few megabytes backed by huge pages: a full build writes
// hundreds of megabytes of finished meshes, and faulting them in 4 KiB pages
// cost more than building them. A block whose last array is freed is kept
// for the next build, up to as many as were ever live at once (at least 32,
// at most 128); only blocks past that go back to the system.
void* allocateMeshBytes(size_t bytes);
void freeMeshBytes(void* p) noexcept;

// Blocks holding arrays or packed into now, for tests.
int64_t packedMeshBlocks();

// Packs the mesh arrays the calling thread allocates while it lives; nests.
class PackedMeshes {
 public:
  PackedMeshes();
  ~PackedMeshes();
  PackedMeshes(const PackedMeshes&) = delete;
  PackedMeshes& operator=(const PackedMeshes&) = delete;
};

inline constexpr size_t kMeshArrayAlign = 16;

template <typename T>
struct MeshAllocator {
  using value_type = T;
  static_assert(alignof(T) <= kMeshArrayAlign, "mesh arrays are 16-byte aligned");

  MeshAllocator() = default;
  template <typename U>
  MeshAllocator(const MeshAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > size_t(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocateMeshBytes(n * sizeof(T)));
  }
  void deallocate(T* p, size_t) noexcept { freeMeshBytes(p); }

  friend bool operator==(const MeshAllocator&, const MeshAllocator&) { return true; }
};

template <typename T>
using MeshArray = std::vector<T, MeshAllocator<T>>;

}  // namespace tarvane
