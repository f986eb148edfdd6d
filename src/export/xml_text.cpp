/*
 * Appends XML straight to a string the caller owns, escaping text and attribute values on the way.
 * XmlOut keeps a stack of open elements, their tag names end to end in tags_, and a flag telling
 * whether the last start tag still lacks its ">". open() leaves that tag unfinished so attributes
 * can follow; the first child or text finishes it, after which attributes no longer fit. close()
 * then picks "/>" or an end tag from that same state.
 */
#include "export/xml_text.h"

#include <algorithm>
#include <cstring>

#include "export/text_number.h"

namespace tarvane {

namespace {

// Bytes copied as they are: everything but & < > " and the C0 controls
// other than tab, line feed and carriage return.
constexpr bool plainByte(unsigned char u) {
  // Bytes of 0x80 and above pass, which keeps UTF-8 sequences whole; the parameter is unsigned
  // because a signed char would make them negative.
  return u >= 0x20 ? (u != '&' && u != '<' && u != '>' && u != '"')
                   : (u == '\t' || u == '\n' || u == '\r');
}

}  // namespace

// Runs of plain bytes are appended at once: most values need no entity.
void appendXmlEscaped(std::string& out, std::string_view text) {
  // run marks the first byte not yet copied. For "a<b" the "<" at index 1 flushes "a", sets run to
  // 2 and adds "&lt;"; the append after the loop brings "b".
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(text[i]);
    if (plainByte(u)) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (u) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:  // a control byte XML cannot carry
        break;
    }
  }
  out.append(text.data() + run, text.size() - run);
}

std::string xmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  appendXmlEscaped(out, text);
  return out;
}

std::string xmlCommentText(const std::string& text) {
  const std::string escaped = xmlEscape(text);
  std::string out;
  out.reserve(escaped.size());
  for (const char c : escaped) {
    // The test looks at the output, not the input, so longer runs are broken too: "---" becomes "-
    // - -".
    if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
    out += c;
  }
  return out;
}

XmlOut::XmlOut(std::string& out, NumberStyle numbers, int depth)
    : out_(out), numbers_(numbers ? numbers : &appendShortest), baseDepth_(depth) {}

// numbers_ is set here as well, because appendNumber falls back to it when the given function is
// null.
XmlOut::XmlOut(std::string& out, NumberChars numbers, int depth)
    : out_(out), numbers_(&appendShortest), numberChars_(numbers), baseDepth_(depth) {}

// Each close() pops one element, so the loop ends. It still writes to out_, so the string must
// outlive this object.
XmlOut::~XmlOut() {
  while (!open_.empty()) close();
}

XmlOut& XmlOut::declaration() {
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  return *this;
}

XmlOut& XmlOut::comment(std::string_view text) {
  // A comment counts as a child: it ends the parent's start tag, and the parent's end tag later
  // gets a line of its own.
  endStartTagForChild();
  const bool oneLine = insideOneLine();
  if (!oneLine) indent(baseDepth_ + depth());
  out_ += "<!-- ";
  out_ += xmlCommentText(std::string(text));
  out_ += oneLine ? " -->" : " -->\n";
  return *this;
}

XmlOut& XmlOut::open(std::string_view tag) {
  endStartTagForChild();
  const bool oneLine = insideOneLine();
  // depth() is read before the push, so it counts the ancestors only: base depth 1 with one
  // element open gives 2 * (1 + 1) = 4 blanks.
  const size_t blanks = oneLine ? 0 : size_t(2 * (baseDepth_ + depth()));
  const size_t at = out_.size();
  out_.resize(at + blanks + 1 + tag.size());
  char* p = out_.data() + at;
  std::memset(p, ' ', blanks);
  p[blanks] = '<';
  std::memcpy(p + blanks + 1, tag.data(), tag.size());
  // The tag is kept as an offset, since tags_ may move when it grows; the offset must be taken
  // before the tag is appended.
  open_.push_back({uint32_t(tags_.size()), uint32_t(tag.size())});
  tags_ += tag;
  // Copying the parent's flag carries one-line layout down to all descendants.
  open_.back().oneLine = oneLine;
  inStartTag_ = true;
  return *this;
}

// One growth of the text for the blank, the name and =" together: the
// writers print millions of attributes.
namespace {

// Attributes whose name and value fit are put together here first, so that
// the text grows once for each (a road writer prints millions of them).
constexpr size_t kShortAttr = 96;

// ' name="' at p; returns its end.
char* attrStart(char* p, std::string_view name) {
  *p++ = ' ';
  std::memcpy(p, name.data(), name.size());
  p += name.size();
  p[0] = '=';
  p[1] = '"';
  return p + 2;
}

}  // namespace

void XmlOut::beginAttr(std::string_view name) {
  char buf[kShortAttr];
  // The 3 extra bytes are the blank, the "=" and the opening quote. The value and its closing
  // quote are left to the caller.
  if (name.size() + 3 <= kShortAttr) {
    out_.append(buf, size_t(attrStart(buf, name) - buf));
    return;
  }
  const size_t at = out_.size();
  out_.resize(at + name.size() + 3);
  attrStart(out_.data() + at, name);
}

void XmlOut::appendNumber(double value) {
  if (!numberChars_) {
    numbers_(out_, value);
    return;
  }
  char buf[kNumberChars];
  out_.append(buf, size_t(numberChars_(buf, value) - buf));
}

XmlOut& XmlOut::attr(std::string_view name, std::string_view text) {
  // The 4 extra bytes are the blank, the "=" and both quotes, so a name of 10 and a text of 82
  // just fill the buffer. A text needing escapes takes the slower path, as its final length is not
  // known yet.
  if (name.size() + text.size() + 4 <= kShortAttr &&
      std::all_of(text.begin(), text.end(),
                  [](char c) { return plainByte(static_cast<unsigned char>(c)); })) {
    char buf[kShortAttr];
    char* p = attrStart(buf, name);
    std::memcpy(p, text.data(), text.size());
    p += text.size();
    *p++ = '"';
    out_.append(buf, size_t(p - buf));
    return *this;
  }
  beginAttr(name);
  appendXmlEscaped(out_, text);
  out_ += '"';
  return *this;
}

XmlOut& XmlOut::attrVerbatim(std::string_view name, std::string_view text) {
  beginAttr(name);
  out_ += text;
  out_ += '"';
  return *this;
}

XmlOut& XmlOut::attrInteger(std::string_view name, int64_t value) {
  beginAttr(name);
  appendInteger(out_, value);
  out_ += '"';
  return *this;
}

XmlOut& XmlOut::attr(std::string_view name, double value) {
  // Room is kept for the longest number the style may write, so names of up to 44 bytes (96 - 4 -
  // 48) qualify.
  if (numberChars_ && name.size() + 4 + kNumberChars <= kShortAttr) {
    char buf[kShortAttr];
    char* p = numberChars_(attrStart(buf, name), value);
    *p++ = '"';
    out_.append(buf, size_t(p - buf));
    return *this;
  }
  beginAttr(name);
  appendNumber(value);
  out_ += '"';
  return *this;
}

XmlOut& XmlOut::attr(std::string_view name, Fixed value) {
  beginAttr(name);
  appendFixed(out_, value.value, value.decimals);
  out_ += '"';
  return *this;
}

XmlOut& XmlOut::attr(std::string_view name, General value) {
  beginAttr(name);
  appendGeneral(out_, value.value, value.precision);
  out_ += '"';
  return *this;
}

XmlOut& XmlOut::body() {
  endStartTagForChild();
  return *this;
}

XmlOut& XmlOut::text(std::string_view text) {
  endStartTagForText();
  appendXmlEscaped(out_, text);
  return *this;
}

XmlOut& XmlOut::textInteger(int64_t value) {
  endStartTagForText();
  appendInteger(out_, value);
  return *this;
}

XmlOut& XmlOut::text(double value) {
  endStartTagForText();
  appendNumber(value);
  return *this;
}

XmlOut& XmlOut::text(Fixed value) {
  endStartTagForText();
  appendFixed(out_, value.value, value.decimals);
  return *this;
}

XmlOut& XmlOut::text(General value) {
  endStartTagForText();
  appendGeneral(out_, value.value, value.precision);
  return *this;
}

XmlOut& XmlOut::cdata(std::string_view text) {
  endStartTagForText();
  out_ += "<![CDATA[";
  // "]]>" would end the section: split it across two.
  size_t from = 0;
  // The cut falls between "]]" and ">": "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>". The
  // search resumes at the ">", which opens the next section.
  for (size_t at = text.find("]]>"); at != std::string_view::npos; at = text.find("]]>", from)) {
    out_.append(text.substr(from, at + 2 - from));
    out_ += "]]><![CDATA[";
    from = at + 2;
  }
  out_.append(text.substr(from));
  out_ += "]]>";
  return *this;
}

XmlOut& XmlOut::fragment(std::string_view xml) {
  // Returning before the start tag is ended lets a parent with nothing else in it still close as
  // "/>".
  if (xml.empty()) return *this;
  endStartTagForChild();
  out_ += xml;
  return *this;
}

XmlOut& XmlOut::oneLine() {
  // Call this before the first child or comment, because the line break after the start tag is
  // decided when that child arrives.
  if (!open_.empty()) open_.back().oneLine = true;
  return *this;
}

XmlOut& XmlOut::close() {
  if (open_.empty()) return *this;
  const Element& e = open_.back();
  // The line feed after an element belongs to its parent's content, so the parent's flag decides
  // it, not the element's own.
  const bool lineGoesOn = open_.size() > 1 && open_[open_.size() - 2].oneLine;
  if (inStartTag_) {
    out_.append("/>\n", lineGoesOn ? 2 : 3);
    inStartTag_ = false;
  } else {
    // Blanks, "</", the tag, ">" and the line feed with one growth.
    const size_t blanks = e.hasChildren && !e.oneLine ? size_t(2 * (baseDepth_ + depth() - 1)) : 0;
    const size_t at = out_.size();
    // 3 bytes for "</" and ">", a fourth for the line feed. The blanks above use depth() - 1
    // because this element is still on the stack.
    out_.resize(at + blanks + e.tagLength + (lineGoesOn ? 3 : 4));
    char* p = out_.data() + at;
    std::memset(p, ' ', blanks);
    p += blanks;
    p[0] = '<';
    p[1] = '/';
    std::memcpy(p + 2, tags_.data() + e.tagStart, e.tagLength);
    p += 2 + e.tagLength;
    p[0] = '>';
    if (!lineGoesOn) p[1] = '\n';
  }
  // This must precede pop_back(), which ends the life of the element e refers to.
  tags_.resize(e.tagStart);
  open_.pop_back();
  return *this;
}

void XmlOut::endStartTagForChild() {
  if (open_.empty()) return;
  Element& parent = open_.back();
  if (inStartTag_) {
    out_ += parent.oneLine ? ">" : ">\n";
    inStartTag_ = false;
  } else if (parent.hasText && !parent.hasChildren && !parent.oneLine) {
    // Text came first and left the line unfinished. Only the first child needs this break, since
    // hasChildren is set below.
    out_ += '\n';
  }
  parent.hasChildren = true;
}

void XmlOut::endStartTagForText() {
  if (open_.empty()) return;
  if (inStartTag_) {
    // No line feed here: it would become part of the element's text.
    out_ += '>';
    inStartTag_ = false;
  }
  open_.back().hasText = true;
}

void XmlOut::indent(int level) { out_.append(size_t(2 * level), ' '); }

}  // namespace tarvane
