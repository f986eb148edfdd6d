/*
 * Checks formatText and its va_list form against printf's own results, including texts longer than
 * the first try's buffer and texts with a NUL inside. The variadic helper formats one list twice,
 * so reading it must not use it up.
 */
#include "diag/text_format.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarvane;

namespace {

std::string viaList(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string viaList(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string first = formatTextList(format, args);
  // The list is left unread: a second pass gives the same text.
  std::string second = formatTextList(format, args);
  va_end(args);
  EXPECT_EQ(first, second);
  return first;
}

}  // namespace

TEST(TextFormat, PrintsAsPrintfDoes) {
  // 2.25 is exact in binary, so one decimal is a true tie, which goes to the even digit: 2.2.
  EXPECT_EQ(formatText("%s collides with %s at %.1f s", "ego", "car", 2.25),
            "ego collides with car at 2.2 s");
  EXPECT_EQ(formatText("%d points selected", 3), "3 points selected");
  EXPECT_EQ(formatText("%+.1f m", -0.04), "-0.0 m");
  EXPECT_EQ(formatText("%s", ""), "");
  EXPECT_EQ(formatText("100%%"), "100%");
}

TEST(TextFormat, KeepsTextsLongerThanAnyBuffer) {
  // Around the first try's 256 bytes and far beyond it.
  for (size_t length : {size_t(255), size_t(256), size_t(257), size_t(5000)}) {
    const std::string word(length, 'x');
    EXPECT_EQ(formatText("<%s>", word.c_str()), "<" + word + ">") << length;
    EXPECT_EQ(viaList("<%s>", word.c_str()), "<" + word + ">") << length;
  }
}

TEST(TextFormat, KeepsEmbeddedNulBytes) {
  // A result built from a C string would stop at the NUL and hold only "a".
  const std::string text = formatText("a%cb", 0);
  EXPECT_EQ(text, std::string("a\0b", 3));
}
