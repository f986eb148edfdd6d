#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "drive_harness.h"

// Counts every allocation through operator new in this test program. The
// address sanitizer keeps its own operator new, which frees must match.
namespace {
std::atomic<int64_t> gNewCalls{0};
}  // namespace

// GCC names the sanitizer with a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TARVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVANE_ASAN 1
#endif
#endif

#ifndef TARVANE_ASAN
#define TARVANE_COUNTS_NEW 1
// The replacements pair malloc with free themselves; the compiler, seeing
// new and free inlined side by side, would take them for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++gNewCalls;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

using namespace tarvane;

namespace {

// Physics steps over walls, kerbs, a step edge, a bridge, a tunnel, water
// and props allocate nothing: the queries keep their lists on the stack.
TEST(StepAllocation, StepsAllocateNothing) {
#ifndef TARVANE_COUNTS_NEW
  GTEST_SKIP() << "the sanitizer build counts no allocations";
#endif
  const int64_t atStart = gNewCalls.load();
  auto map = driveCourseMap();
  WorldScope world(map.get());
  ASSERT_GT(gNewCalls.load(), atStart);  // the counter does count
  const struct {
    vec3 start;
    float yaw;
    const char* name;
  } legs[] = {
      {vec3(-95.0f, 0.0f, -300.0f), kFaceEast, "fence"},
      {vec3(-95.0f, 0.0f, -151.0f), kFaceEast, "kerb"},
      {vec3(-95.0f, 0.0f, 2.5f), kFaceEast, "step edge"},
      {vec3(-60.0f, 0.0f, 115.0f), 3.14159265f, "bridge"},
      {vec3(-98.0f, 0.0f, 301.75f), kFaceEast, "tunnel"},
      {vec3(150.0f, 0.0f, -298.25f), kFaceEast, "lake"},
      {vec3(90.0f, 0.0f, 0.0f), kFaceEast, "props"},
  };
  for (const auto& leg : legs) {
    Driver d(leg.start, leg.yaw);
    d.step(keys(true));  // first use of the body outline builds it
    const int64_t before = gNewCalls.load();
    for (int32_t i = 0; i < 3 * 120; ++i)
      d.step(keys(true, false, i % 120 < 40, i % 120 > 80, i > 240));
    EXPECT_EQ(gNewCalls.load() - before, 0) << leg.name;
  }
}

}  // namespace
