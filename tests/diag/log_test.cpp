/*
 * Captures standard error around calls to logMessage and compares the text: one line per message,
 * with no time in front, cut at 4095 bytes plus the newline, and whole even when four threads
 * write at once.
 */
#include "diag/log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace tarvane;

TEST(Log, WritesOneLinePerMessageToStandardError) {
  testing::internal::CaptureStderr();
  logMessage("opened %s with %d roads", "a.json", 3);
  logMessage("second");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "opened a.json with 3 roads\nsecond\n");
}

TEST(Log, CutsOverlongMessagesWithoutOverflow) {
  std::string big(10000, 'x');
  testing::internal::CaptureStderr();
  logMessage("%s", big.c_str());
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.size(), 4095u + 1u);
  EXPECT_EQ(out.back(), '\n');
}

TEST(Log, LinesFromSeveralThreadsNeverInterleave) {
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i)
        logMessage("thread%d-line%03d-%s", t, i, "payload-payload-payload");
    });
  for (auto& th : threads) th.join();
  std::string out = testing::internal::GetCapturedStderr();
  size_t lines = 0, start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    // Stops the test on an unfinished last line; going on, end + 1 would wrap to 0 and the loop
    // would start over.
    ASSERT_NE(end, std::string::npos);
    std::string line = out.substr(start, end - start);
    // Every message has the same 39 characters' width, so a torn or merged line shows by its
    // length.
    EXPECT_EQ(line.size(), std::string("thread0-line000-payload-payload-payload").size()) << line;
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, 200u);
}
