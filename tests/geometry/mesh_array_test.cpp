#include "geometry/mesh_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "geometry/mesh_data.h"

using namespace tarvane;

namespace {

bool aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % kMeshArrayAlign == 0; }

// Each test packs on a thread of its own, which starts without a block.
TEST(MeshArray, PackedArraysShareABlockAndKeepTheirValues) {
  const int64_t before = packedMeshBlocks();
  {
    MeshArray<MeshVertex> vertices;
    MeshArray<uint32_t> indices;
    MeshArray<DecalVertex> decals;
    std::thread([&] {
      const PackedMeshes packed;
      vertices.assign(4, MeshVertex{});
      vertices[1].pos = vec3(1.0f, 2.0f, 3.0f);
      indices.assign({0u, 1u, 2u, 7u, 9u});
      decals.assign(2, DecalVertex{});
      EXPECT_EQ(packedMeshBlocks(), before + 1);
    }).join();
    for (const void* p :
         {(const void*)vertices.data(), (const void*)indices.data(), (const void*)decals.data()})
      EXPECT_TRUE(aligned(p));
    // One after the other, each behind its 16-byte head.
    const auto at = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    EXPECT_EQ(at(indices.data()), at(vertices.data()) + 4 * sizeof(MeshVertex) + 16);
    EXPECT_EQ(at(decals.data()), at(indices.data()) + 32 + 16);  // 20 bytes of indices padded
    EXPECT_EQ(vertices[1].pos, vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(indices, (MeshArray<uint32_t>{0, 1, 2, 7, 9}));

    // Growing outside the scope moves the array to the heap; the block stays
    // while its other arrays live.
    for (uint32_t i = 0; i < 1000; ++i) indices.push_back(i);
    EXPECT_EQ(indices[4], 9u);
    EXPECT_EQ(indices.back(), 999u);
    EXPECT_EQ(packedMeshBlocks(), before + 1);
  }
  EXPECT_EQ(packedMeshBlocks(), before);
}

TEST(MeshArray, HeapArraysOutsideAScopeAndForLargeArrays) {
  const int64_t before = packedMeshBlocks();
  std::thread worker([&] {
    MeshArray<uint32_t> plain(100, 5u);
    EXPECT_TRUE(aligned(plain.data()));
    const PackedMeshes packed;
    MeshArray<DecalVertex> large((size_t(2) << 20) / sizeof(DecalVertex));  // 2 MB
    EXPECT_TRUE(aligned(large.data()));
    EXPECT_EQ(packedMeshBlocks(), before);
  });
  worker.join();
  EXPECT_EQ(packedMeshBlocks(), before);
}

// A block built on a worker thread outlives the thread while its arrays
// live, wherever they are freed, and goes back to the system with the last.
TEST(MeshArray, BlockLivesUntilItsLastArrayIsFreed) {
  const int64_t before = packedMeshBlocks();
  MeshData kept;
  std::thread worker([&] {
    MeshData scratch;
    scratch.solid.vertices.resize(40);
    scratch.solid.indices.assign({0, 1, 2});
    scratch.paint.vertices.resize(6);
    const PackedMeshes packed;
    kept.assignFrom(scratch);
  });
  worker.join();
  EXPECT_EQ(packedMeshBlocks(), before + 1);
  EXPECT_EQ(kept.solid.vertices.size(), 40u);
  kept.solid.vertices = {};
  kept.paint.vertices = {};
  EXPECT_EQ(packedMeshBlocks(), before + 1);
  MeshData copy = kept;  // a copy outside a scope is heap arrays
  kept = MeshData{};
  EXPECT_EQ(packedMeshBlocks(), before);
  EXPECT_EQ(copy.solid.indices, (MeshArray<uint32_t>{0, 1, 2}));
}

// A build whose surface is let go right after keeps it out of the blocks:
// once the arrays kept beside it go, their block goes back, while the
// surface is still held.
TEST(MeshArray, ABuildPacksItsSurfaceOnlyWhenItIsKept) {
  for (const bool packSolid : {true, false}) {
    SCOPED_TRACE(packSolid);
    const int64_t before = packedMeshBlocks();
    MeshData entry;
    std::thread([&] {
      const ScratchBuild build(entry, packSolid);
      entry.solid.vertices.resize(20000);
      entry.solid.vertices.back().pos = vec3(4.0f, 5.0f, 6.0f);
      entry.solid.indices.assign({0, 1, 19999});
      entry.paint.vertices.resize(12);
    }).join();
    EXPECT_EQ(packedMeshBlocks(), before + 1);
    entry.paint = {};
    EXPECT_EQ(packedMeshBlocks(), before + (packSolid ? 1 : 0));
    EXPECT_EQ(entry.solid.vertices.size(), 20000u);
    EXPECT_EQ(entry.solid.vertices.back().pos, vec3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(entry.solid.indices, (MeshArray<uint32_t>{0, 1, 19999}));
    entry = MeshData{};
    EXPECT_EQ(packedMeshBlocks(), before);
  }
}

// Many arrays over several blocks, made on threads and freed on another.
TEST(MeshArray, ArraysFillBlocksAcrossThreads) {
  const int64_t before = packedMeshBlocks();
  std::vector<MeshArray<MeshVertex>> arrays(4 * 600);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t)
    threads.emplace_back([&arrays, t] {
      const PackedMeshes packed;
      for (size_t i = t * 600; i < (t + 1) * 600; ++i) {
        arrays[i].assign(1000, MeshVertex{});  // 40 kB each: 24 MB a thread
        arrays[i][999].material = float(i);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_GE(packedMeshBlocks(), before + 12);
  for (size_t i = 0; i < arrays.size(); ++i) ASSERT_EQ(arrays[i][999].material, float(i));
  arrays.clear();
  EXPECT_EQ(packedMeshBlocks(), before);
}

}  // namespace
