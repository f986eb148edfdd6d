/*
 * Keeps the least key in reach by sorting keys on their highest bit that differs from `last`. pop
 * and top both call radixFront to bring the least bucketed key into bucket 0, then compare it with
 * the front of the heap `side`, which takes keys pushed below `last`.
 */
#include "geometry/radix_queue.h"

#include <algorithm>
#include <functional>

namespace tarvane {

namespace {

// The bucket of a key no smaller than `last`.
size_t radixBucket(uint64_t key, uint64_t last) {
  // Example: last 8, key 11: the xor is 3, 62 leading zeros, bucket 2. Equal keys branch off
  // first, as __builtin_clzll(0) is undefined.
  return key == last ? 0 : size_t(64 - __builtin_clzll(key ^ last));
}

}  // namespace

void RadixQueue::clear() {
  for (uint64_t f = filled; f; f &= f - 1) buckets[size_t(__builtin_ctzll(f)) + 1].clear();
  buckets[0].clear();
  filled = 0;
  last = 0;
  queued = 0;
  side.clear();
}

void RadixQueue::push(uint64_t key) {
  if (key < last) {
    side.push_back(key);
    std::push_heap(side.begin(), side.end(), std::greater<uint64_t>{});
    return;
  }
  const size_t b = radixBucket(key, last);
  buckets[b].push_back(key);
  if (b) filled |= uint64_t(1) << (b - 1);
  ++queued;
}

// Every key of the first filled bucket moves to a lower one.
bool RadixQueue::radixFront() {
  if (!buckets[0].empty()) return true;
  if (!filled) return false;
  const size_t i = size_t(__builtin_ctzll(filled)) + 1;
  std::vector<uint64_t>& from = buckets[i];
  // Keys here agree from bit i - 1 up, so measured from their minimum they land below bucket i,
  // and `from` does not grow while it is read.
  last = *std::min_element(from.begin(), from.end());
  for (uint64_t key : from) {
    const size_t b = radixBucket(key, last);
    buckets[b].push_back(key);
    if (b) filled |= uint64_t(1) << (b - 1);
  }
  from.clear();
  filled &= ~(uint64_t(1) << (i - 1));
  return true;
}

uint64_t RadixQueue::pop() {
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

// May raise `last`, so a smaller key pushed afterwards goes to `side`.
bool RadixQueue::top(uint64_t& key) {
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
