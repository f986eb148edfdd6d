#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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
  // The bucket of a key no smaller than `last`.
  static size_t bucketOf(uint64_t key, uint64_t last) {
    return key == last ? 0 : size_t(64 - __builtin_clzll(key ^ last));
  }
};

// Defined here so that a search inlines them into its own queue calls.

inline void RadixQueue::clear() {
  for (uint64_t f = filled; f; f &= f - 1) buckets[size_t(__builtin_ctzll(f)) + 1].clear();
  buckets[0].clear();
  filled = 0;
  last = 0;
  queued = 0;
  side.clear();
}

inline void RadixQueue::push(uint64_t key) {
  if (key < last) {
    side.push_back(key);
    std::push_heap(side.begin(), side.end(), std::greater<uint64_t>{});
    return;
  }
  const size_t b = bucketOf(key, last);
  buckets[b].push_back(key);
  if (b) filled |= uint64_t(1) << (b - 1);
  ++queued;
}

// Every key of the first filled bucket moves to a lower one.
inline bool RadixQueue::radixFront() {
  if (!buckets[0].empty()) return true;
  if (!filled) return false;
  const size_t i = size_t(__builtin_ctzll(filled)) + 1;
  std::vector<uint64_t>& from = buckets[i];
  last = *std::min_element(from.begin(), from.end());
  for (uint64_t key : from) {
    const size_t b = bucketOf(key, last);
    buckets[b].push_back(key);
    if (b) filled |= uint64_t(1) << (b - 1);
  }
  from.clear();
  filled &= ~(uint64_t(1) << (i - 1));
  return true;
}

inline uint64_t RadixQueue::pop() {
  const bool radix = radixFront();
  if (!side.empty() && (!radix || side.front() < buckets[0].back())) {
    std::pop_heap(side.begin(), side.end(), std::greater<uint64_t>{});
    const uint64_t key = side.back();
    side.pop_back();
    return key;
  }
  const uint64_t key = buckets[0].back();
  buckets[0].pop_back();
  --queued;
  return key;
}

inline bool RadixQueue::top(uint64_t& key) {
  const bool radix = radixFront();
  if (!side.empty() && (!radix || side.front() < buckets[0].back())) {
    key = side.front();
    return true;
  }
  if (!radix) return false;
  key = buckets[0].back();
  return true;
}

}  // namespace tarvane
