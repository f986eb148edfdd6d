/*
 * Checks how a terrain holds its height and water arrays. They are absent until first asked for in
 * writable form, shared between copies of a network, and separated one array at a time when a
 * holder asks to write. The last test runs that sharing across threads, with the owner writing
 * while workers read and drop their copies.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "model/network.h"

using namespace tarvane;

TEST(TerrainArrays, CreatedOnFirstWrite) {
  Terrain t;
  // The resolution must be set before the first writable access, which sizes the array from it: 4
  // x 3 gives 12 samples.
  t.resX = 4;
  t.resZ = 3;
  EXPECT_TRUE(t.heights.empty());
  float* h = t.mutableHeights();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(t.heights.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(h[i], 0.0f);
  float* w = t.mutableWater();
  EXPECT_EQ(t.water.size(), 12u);
  // Fresh water is NaN, meaning dry, where fresh heights are 0. NaN never equals itself, so only
  // isnan can test for it.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(std::isnan(w[i]));
}

TEST(TerrainArrays, CopyOnWriteKeepsTheSourceAndCopiesOnce) {
  Network map;
  map.terrain.resX = map.terrain.resZ = 9;
  map.terrain.mutableHeights()[10] = 3.0f;
  map.terrain.mutableWater()[10] = 4.0f;

  Network copy = map;
  EXPECT_EQ(copy.terrain.heights.data(), map.terrain.heights.data());
  EXPECT_EQ(copy.terrain.water.data(), map.terrain.water.data());

  // Asking for the writable pointer already separates the copy, before any value is written.
  float* first = copy.terrain.mutableHeights();
  EXPECT_NE(first, map.terrain.heights.data());
  first[10] = 7.0f;
  EXPECT_EQ(map.terrain.heights[10], 3.0f);
  EXPECT_EQ(copy.terrain.heights[10], 7.0f);
  EXPECT_EQ(copy.terrain.mutableHeights(), first);  // private now: no second copy
  EXPECT_EQ(map.terrain.heights.useCount(), 1);
  // Water is still shared: only the written array was copied.
  EXPECT_EQ(copy.terrain.water.data(), map.terrain.water.data());
  copy.terrain.mutableWater()[10] = 1.0f;
  EXPECT_EQ(map.terrain.water[10], 4.0f);
}

TEST(TerrainArrays, HeightRangeAlwaysIncludesZero) {
  struct Case {
    float value;
    float lo, hi;
  };
  for (Case c : {Case{5.0f, 0.0f, 5.0f}, Case{-3.0f, -3.0f, 0.0f}, Case{0.0f, 0.0f, 0.0f}}) {
    Terrain t;
    t.resX = t.resZ = 2;
    float* h = t.mutableHeights();
    for (int i = 0; i < 4; ++i) h[i] = c.value;
    t.updateHeightRange();
    EXPECT_EQ(t.minHeight, c.lo) << c.value;
    EXPECT_EQ(t.maxHeight, c.hi) << c.value;
  }
  // Without heights there is nothing to scan, and the stale -9 .. 9 must still be reset.
  Terrain none;
  none.minHeight = -9;
  none.maxHeight = 9;
  none.updateHeightRange();
  EXPECT_EQ(none.minHeight, 0.0f);
  EXPECT_EQ(none.maxHeight, 0.0f);
}

// Copies die on other threads while the owner writes its own array; run
// under ThreadSanitizer this shows the sharing is race-free.
TEST(TerrainArrays, CopiesReleasedOnOtherThreadsWhileOwnerWrites) {
  Network map;
  map.terrain.resX = map.terrain.resZ = 33;
  map.terrain.mutableHeights();
  for (int round = 0; round < 20; ++round) {
    std::vector<std::thread> workers;
    std::atomic<float> sink{0.0f};
    for (int k = 0; k < 4; ++k) {
      Network copy = map;  // made on the owner's thread, as tasks receive them
      workers.emplace_back([c = std::move(copy), &sink]() mutable {
        float sum = 0;
        for (size_t i = 0; i < c.terrain.heights.size(); ++i) sum += c.terrain.heights[i];
        sink.store(sum);
      });
    }
    // Workers may still be reading their copies here, so the owner must get an array that none of
    // them shares.
    float* h = map.terrain.mutableHeights();
    for (int i = 0; i < 33 * 33; ++i) h[i] = float(round);
    // Joining inside the round keeps sink alive for the threads that refer to it; destroying a
    // joinable thread would also end the program.
    for (auto& w : workers) w.join();
    EXPECT_EQ(map.terrain.heights[0], float(round));
  }
}
