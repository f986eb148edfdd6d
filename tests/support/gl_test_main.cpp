// main of the windowed test binaries: one hidden window for the whole run,
// so that GL ids (and the uniform cache keyed by them) stay valid.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/gl_test_window.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  std::string error;
  if (!tarvane::openTestWindow(320, 200, &error)) {
    std::fprintf(stderr, "windowed tests need a display (run under xvfb-run): %s\n", error.c_str());
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  tarvane::closeTestWindow();
  return result;
}
