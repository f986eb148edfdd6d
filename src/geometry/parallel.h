#pragma once

// Work shared out over threads where each index is independent of the
// others, so that the results do not depend on which thread ran what.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvane {

// Fewer indices than this run on the calling thread: starting threads would
// cost more than a few entries.
inline constexpr size_t kMinParallel = 64;
inline constexpr size_t kParallelChunk = 16;  // indices a thread takes at a time
inline constexpr int32_t kMaxThreads = 8;

// A thread setting made a count: 0 one per core the process may run on,
// else as asked; at most kMaxThreads. More threads than those cores only
// take turns on them. The count is asked once.
inline int32_t threadCount(int32_t wanted) {
  if (wanted > 0) return std::min(wanted, kMaxThreads);
  static const int32_t cores = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int32_t allowed = sched_getaffinity(0, sizeof(set), &set) == 0
                                ? int32_t(CPU_COUNT(&set))
                                : int32_t(std::thread::hardware_concurrency());
    return std::clamp(allowed, 1, kMaxThreads);
  }();
  return cores;
}

// Runs work(i) for every i below count on up to threadCount(threads)
// threads, the calling thread among them, and returns when all are done.
// The first exception is thrown again here.
template <typename Work>
void forEachIndex(size_t count, int32_t threads, const Work& work) {
  if (count < kMinParallel || threads == 1) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  const size_t chunks = (count + kParallelChunk - 1) / kParallelChunk;
  const size_t helpers = std::min(size_t(threadCount(threads)), chunks) - 1;
  if (helpers == 0) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::mutex failMutex;
  std::exception_ptr failure;
  auto run = [&] {
    try {
      for (size_t from = next.fetch_add(kParallelChunk); from < count;
           from = next.fetch_add(kParallelChunk))
        for (size_t i = from; i < std::min(count, from + kParallelChunk); ++i) work(i);
    } catch (...) {
      std::lock_guard lock(failMutex);
      if (!failure) failure = std::current_exception();
      next = count;
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (size_t t = 0; t < helpers; ++t) pool.emplace_back(run);
  run();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tarvane
