#include "export/xml_text.h"

#include <gtest/gtest.h>

using namespace tarvane;

TEST(XmlText, EscapeTable) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"a & b", "a &amp; b"},
      {"<tag attr=\"v\">", "&lt;tag attr=&quot;v&quot;&gt;"},
      {"it's", "it's"},
      {"Stra\xc3\x9f"
       "e",
       "Stra\xc3\x9f"
       "e"},  // UTF-8 passes unchanged
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {std::string("a\x01"
                   "b\x1f"
                   "c\x7f",
                   6),
       "abc\x7f"},  // C0 bytes cannot appear in XML
      {std::string("nul\0end", 7), "nulend"},
  };
  for (const auto& c : cases) EXPECT_EQ(xmlEscape(c.in), c.out) << c.in;
}

TEST(XmlText, CommentTextNeverHoldsTwoHyphens) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a & b", "a &amp; b"}, {"a--b", "a- -b"}, {"----", "- - - -"}, {"x-", "x-"}, {"-", "-"},
  };
  for (const auto& c : cases) {
    const std::string text = xmlCommentText(c.in);
    EXPECT_EQ(text, c.out) << c.in;
    EXPECT_EQ(text.find("--"), std::string::npos) << c.in;
  }
}
