#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvane {

// A min-queue of plain 64-bit keys for a search whose keys mostly come in
// no smaller than the last one taken out. Those go to a radix queue:
// bucket i holds the keys whose highest bit differing from `last` is bit
// i - 1, bucket 0 those equal to it. The others wait in a plain min-heap,
// `side`.
struct RadixQueue {
  std::array<std::vector<uint64_t>, 65> buckets;
  uint64_t filled = 0;  // bit i - 1: bucket i is not empty
  uint64_t last = 0;
  size_t queued = 0;  // in the buckets
  std::vector<uint64_t> side;

  bool empty() const { return queued == 0 && side.empty(); }
  // Empties the queue, keeping its memory.
  void clear();
  void push(uint64_t key);
  // Takes out the least key; the queue must not be empty.
  uint64_t pop();
  // The least key, left in; false when the queue is empty.
  bool top(uint64_t& key);
  // Brings the least key of the buckets into bucket 0 (as `last`); false
  // when they are empty.
  bool radixFront();
};

}  // namespace tarvane
