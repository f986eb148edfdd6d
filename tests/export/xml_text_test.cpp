/*
 * Checks the text escaping by tables and the XML writer by its exact output. The writer appends to
 * a string owned by the caller, and its calls chain: open leaves the start tag unfinished so that
 * attributes can follow, and the next content or close ends it. Elements still open are closed
 * when the writer is destroyed, so several tests hold it in an inner block and compare the string
 * after that.
 */
#include "export/xml_text.h"

#include <gtest/gtest.h>

using namespace tarvane;

TEST(XmlText, EscapeTable) {
  // Apostrophes stay, which is enough because the writer quotes attributes with double quotes. The
  // control-byte inputs are given with a length, since a nul would otherwise end the string, and
  // split, since "\x01b" would be read as one hex escape.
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
  // XML forbids "--" inside a comment, so a space goes between neighbouring hyphens. A hyphen at
  // the end may stay, as the writer puts a space before the closing "-->".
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

TEST(XmlOut, NestingIndentationAndTheThreeEndings) {
  std::string out;
  {
    XmlOut xml(out);
    xml.declaration();
    xml.open("root").attr("version", "1.16").attr("n", 3).attr("flag", true);
    xml.comment("made -- by hand");
    xml.open("empty").close();
    // Fixed keeps the sign of a value that rounds to zero: -0.0004 with three decimals is
    // "-0.000".
    xml.open("point").element("x", Fixed{-30.0, 4}).element("y", Fixed{-0.0004, 3}).close();
    // body() ends the start tag although nothing follows, so the element gets its own end tag
    // instead of "/>". Nine significant digits turn 56.458557123 into 56.4585571.
    xml.open("header").attr("north", General{56.458557123, 9}).body().close();
    xml.element("name", "a < b & \"c\"\x01");
    xml.close();
    EXPECT_EQ(xml.depth(), 0);
  }
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<root version=\"1.16\" n=\"3\" flag=\"true\">\n"
            "  <!-- made - - by hand -->\n"
            "  <empty/>\n"
            "  <point>\n"
            "    <x>-30.0000</x>\n"
            "    <y>-0.000</y>\n"
            "  </point>\n"
            "  <header north=\"56.4585571\">\n"
            "  </header>\n"
            "  <name>a &lt; b &amp; &quot;c&quot;</name>\n"
            "</root>\n");
}

TEST(XmlOut, NumbersInTheStyleOfTheWriter) {
  std::string out;
  XmlOut plain(out);
  plain.open("a").attr("v", 0.1).attr("i", int64_t(-9)).attr("u", 7u).close();
  // The given function writes doubles in attributes and in text alike; without one, 0.1 comes out
  // as "0.1".
  XmlOut fixed(out, [](std::string& o, double v) { o += v == 0.0 ? "zero" : "other"; });
  fixed.open("b").attr("v", 0.0).text(1.5).close();
  EXPECT_EQ(out, "<a v=\"0.1\" i=\"-9\" u=\"7\"/>\n<b v=\"zero\">other</b>\n");
}

TEST(XmlOut, VerbatimValuesAreNotEscaped) {
  std::string out;
  XmlOut xml(out);
  // The shape is written as it stands, so the caller must pass text that needs no escaping.
  xml.open("edge").attr("id", "a&b").attrVerbatim("shape", "0.00,1.50 2.00,-3.25").attr("n", 2);
  xml.close();
  EXPECT_EQ(out, "<edge id=\"a&amp;b\" shape=\"0.00,1.50 2.00,-3.25\" n=\"2\"/>\n");
}

TEST(XmlOut, NoTagIsLeftOpen) {
  std::string out;
  {
    XmlOut xml(out, nullptr, 1);  // a fragment one level down
    xml.open("relation").open("member").attr("ref", 4);
    xml.open("tag").text("x");
    // The starting level only adds indentation; depth counts just the three elements opened here.
    EXPECT_EQ(xml.depth(), 3);
  }
  EXPECT_EQ(out,
            "  <relation>\n"
            "    <member ref=\"4\">\n"
            "      <tag>x</tag>\n"
            "    </member>\n"
            "  </relation>\n");
  // A close too many writes nothing.
  const std::string before = out;
  XmlOut extra(out);
  // With nothing open, close must neither write nor take the depth below zero.
  extra.close();
  EXPECT_EQ(extra.depth(), 0);
  EXPECT_EQ(out, before);
}

TEST(XmlOut, CdataKeepsTextRawAndSplitsItsEnd) {
  std::string out;
  // "]]>" would end the section early, so its "]]" goes into one section and its ">" into the
  // next; a parser joins them again.
  XmlOut(out).open("geoReference").cdata("+proj=tmerc <x> ]]> end").close();
  EXPECT_EQ(out, "<geoReference><![CDATA[+proj=tmerc <x> ]]]]><![CDATA[> end]]></geoReference>\n");
}

TEST(XmlOut, OneLineKeepsChildrenOnTheStartTagsLine) {
  std::string out;
  {
    XmlOut xml(out, nullptr, 1);
    xml.open("lane").attr("id", -1);
    xml.open("link").oneLine();
    xml.open("predecessor").attr("id", 2).close();
    // The line holds for all descendants, not just direct children. Line breaks return once "link"
    // itself is closed.
    xml.open("group").open("a").text("x &").close().comment("c").close();
    xml.close();
    xml.open("link").oneLine().close();  // nothing inside: ends as usual
    xml.open("width").attr("a", 3.5).close();
  }
  EXPECT_EQ(out,
            "  <lane id=\"-1\">\n"
            "    <link><predecessor id=\"2\"/><group><a>x &amp;</a><!-- c --></group></link>\n"
            "    <link/>\n"
            "    <width a=\"3.5\"/>\n"
            "  </lane>\n");
}

TEST(XmlOut, FragmentsWrittenEarlierGoInAsChildren) {
  std::string part;
  XmlOut(part, nullptr, 1).open("junction").attr("name", "a&b").close();
  std::string out;
  {
    XmlOut xml(out);
    // The fragment goes in raw: it was indented for level one and escaped when written, so "&amp;"
    // is not escaped again.
    xml.open("root").fragment(part).fragment("").open("road").close();
    // An empty fragment does not count as content, so the element still ends with "/>".
    xml.open("empty").fragment("").close();
  }
  EXPECT_EQ(out,
            "<root>\n"
            "  <junction name=\"a&amp;b\"/>\n"
            "  <road/>\n"
            "  <empty/>\n"
            "</root>\n");
}
