#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvane {

// Text from the user made safe for XML character data and attribute values:
// & < > and the double quote become entities; C0 control bytes other than
// tab, line feed and carriage return are dropped, since XML 1.0 cannot
// carry them at all. Every other byte, UTF-8 sequences included, is copied.
std::string xmlEscape(const std::string& text);
void appendXmlEscaped(std::string& out, std::string_view text);

// xmlEscape for the inside of a comment, where "--" may not appear: every
// "--" is broken as "- -". Callers write a blank before the closing "-->".
std::string xmlCommentText(const std::string& text);

// A number printed as printf's "%.<decimals>f" or "%.<precision>g".
struct Fixed {
  double value;
  int decimals;
};
struct General {
  double value;
  int precision;
};

// Writes XML into a string, appending in place. Elements nest by open()
// and close(); their depth gives the indentation (two blanks a level).
// An element without content ends as <tag/>, one with text on one line
// (<tag>text</tag>), one with child elements over several lines. Text and
// attribute values are escaped; numbers print through export/text_number.h,
// plain doubles in the style given at construction. The destructor closes
// whatever is still open, so the text never ends inside a tag.
class XmlOut {
 public:
  using NumberStyle = void (*)(std::string& out, double value);
  // A number style that writes into a buffer of kNumberChars and returns
  // the end of its text: an attribute then grows the text once.
  static constexpr size_t kNumberChars = 48;
  using NumberChars = char* (*)(char* out, double value);

  // depth: the level of the first element (for a fragment of a larger file).
  explicit XmlOut(std::string& out, NumberStyle numbers = nullptr, int depth = 0);
  XmlOut(std::string& out, NumberChars numbers, int depth = 0);
  XmlOut(std::string& out, std::nullptr_t, int depth) : XmlOut(out, NumberStyle(nullptr), depth) {}
  ~XmlOut();
  XmlOut(const XmlOut&) = delete;
  XmlOut& operator=(const XmlOut&) = delete;

  // <?xml version="1.0" encoding="UTF-8"?>
  XmlOut& declaration();
  XmlOut& comment(std::string_view text);

  XmlOut& open(std::string_view tag);
  XmlOut& attr(std::string_view name, std::string_view text);
  XmlOut& attr(std::string_view name, const char* text) {
    return attr(name, std::string_view(text));
  }
  XmlOut& attr(std::string_view name, const std::string& text) {
    return attr(name, std::string_view(text));
  }
  XmlOut& attr(std::string_view name, bool value) { return attr(name, value ? "true" : "false"); }
  XmlOut& attr(std::string_view name, std::integral auto value) {
    return attrInteger(name, int64_t(value));
  }
  XmlOut& attr(std::string_view name, double value);
  XmlOut& attr(std::string_view name, Fixed value);
  XmlOut& attr(std::string_view name, General value);
  // A value copied as it is, for long ones the writer printed itself from
  // numbers alone (such as a point list), where escaping would only cost.
  XmlOut& attrVerbatim(std::string_view name, std::string_view text);
  // Ends the start tag now, so that the end tag stands on a line of its
  // own even when nothing comes between them.
  XmlOut& body();
  XmlOut& text(std::string_view text);
  XmlOut& text(const char* text) { return this->text(std::string_view(text)); }
  XmlOut& text(const std::string& text) { return this->text(std::string_view(text)); }
  XmlOut& text(std::integral auto value) { return textInteger(int64_t(value)); }
  XmlOut& text(double value);
  XmlOut& text(Fixed value);
  XmlOut& text(General value);
  XmlOut& cdata(std::string_view text);
  // Child elements written by another XmlOut at this depth, as they are
  // (every line indented and ended): for parts built before the document.
  XmlOut& fragment(std::string_view xml);
  // Keeps the open element's content on the line of its start tag: child
  // elements follow one another without line breaks or indentation, and
  // the end tag follows them (<link><next id="2"/></link>).
  XmlOut& oneLine();
  XmlOut& close();
  // open(tag), text(value), close() on one line.
  template <typename T>
  XmlOut& element(std::string_view tag, const T& value) {
    return open(tag).text(value).close();
  }

  int depth() const { return int(open_.size()); }

 private:
  struct Element {
    uint32_t tagStart = 0;  // of its tag in tags_
    uint32_t tagLength = 0;
    bool hasChildren = false;
    bool hasText = false;
    bool oneLine = false;  // this element's content, or an enclosing one's
  };

  XmlOut& attrInteger(std::string_view name, int64_t value);
  XmlOut& textInteger(int64_t value);
  void beginAttr(std::string_view name);
  void appendNumber(double value);
  void endStartTagForChild();
  void endStartTagForText();
  void indent(int level);
  bool insideOneLine() const { return !open_.empty() && open_.back().oneLine; }

  std::string& out_;
  NumberStyle numbers_;
  NumberChars numberChars_ = nullptr;  // when set, in place of numbers_
  int baseDepth_;
  std::vector<Element> open_;
  std::string tags_;  // the open elements' tags, one after another
  bool inStartTag_ = false;
};

}  // namespace tarvane
