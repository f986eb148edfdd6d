// Reading an OpenDRIVE file record by record, and the readers' entry points.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string_view>
#include <utility>

#include "diag/huge_buffer.h"
#include "diag/input_file.h"
#include "diag/log.h"
#include "import/xodr_map.h"
#include "import/xodr_read_work.h"

namespace tarvane {

namespace xodrread {

namespace {

// ---- Record by record ----
// A file parsed whole holds a tree several times its size, all of it fresh
// memory, which costs more than the parse. Instead a light scan finds the
// root's children and each is parsed on its own, in one document whose
// memory is reused. Whatever the scan does not know, and any error, gives
// up: the caller then parses the file whole, so results and error texts
// are those of the whole parse.

struct Span {
  size_t begin = 0;
  size_t end = 0;
};

// The span of the text parsed alone into doc, through scratch: its one
// element, or null when it is not one element.
pugi::xml_node parseAlone(std::string_view text, const Span& s, std::string& scratch,
                          pugi::xml_document& doc) {
  // With its terminator, as a copying load parses it.
  scratch.assign(text.data() + s.begin, s.end - s.begin);
  scratch.push_back('\0');
  const pugi::xml_parse_result result = doc.load_buffer_inplace(
      scratch.data(), scratch.size(), pugi::parse_default, pugi::encoding_utf8);
  const pugi::xml_node n = doc.first_child();
  if (!result || !n || n != doc.last_child() || n.type() != pugi::node_element)
    return pugi::xml_node();
  return n;
}

class ChildScan {
 public:
  explicit ChildScan(std::string_view t, size_t from = 0) : t_(t), p_(from) {}
  size_t at() const { return p_; }

  // The prolog and the root's start tag; false when they do not scan.
  bool root(Span& tag) {
    if (!prolog()) return false;
    tag.begin = p_;
    if (name("<") != "OpenDRIVE") return false;
    bool selfClosed = false;
    if (!skipTag(selfClosed) || selfClosed) return false;
    tag.end = p_;
    return true;
  }

  // Where a child that was not all there stopped: its start, where its
  // scan stopped and the elements open there.
  struct Partial {
    size_t begin = std::string_view::npos;
    size_t at = 0;
    int64_t depth = 0;
    // After the text before `dropped` is let go.
    void shift(size_t dropped) {
      if (begin == std::string_view::npos) return;
      begin -= dropped;
      at -= dropped;
    }
  };

  // From where the scan is, the next child of the root (its name and span)
  // or the root's end tag (the scan then after it). Stuck when the text
  // does not scan: some text is not there yet, or the scan does not know it.
  // A long child goes on from where `partial` says its scan stopped.
  enum class Step { Child, End, Stuck };
  Step child(std::string_view& n, Span& span, Partial& partial) {
    if (partial.begin != std::string_view::npos) {
      p_ = partial.at;
      if (!skipElement(partial.depth)) {
        partial.at = p_;
        return Step::Stuck;
      }
      span = {partial.begin, p_};
      partial = {};
      p_ = span.begin;
      n = name("<");
      p_ = span.end;
      return Step::Child;
    }
    for (;;) {
      const size_t lt = next('<', p_);
      if (lt == std::string_view::npos) return Step::Stuck;
      for (size_t q = p_; q < lt; ++q)
        if (!blank(t_[q])) return Step::Stuck;
      p_ = lt;
      if (at("<!--")) {
        if (!skipPast("<!--", "-->")) return Step::Stuck;
      } else if (at("</")) {
        if (name("</") != "OpenDRIVE") return Step::Stuck;
        skipBlanks();
        if (!at(">")) return Step::Stuck;
        ++p_;
        return Step::End;
      } else if (at("<?") || at("<!")) {
        return Step::Stuck;
      } else {
        span.begin = p_;
        n = name("<");
        p_ = span.begin;
        int64_t depth = 0;
        if (!skipElement(depth)) {
          partial = {span.begin, p_, depth};
          return Step::Stuck;
        }
        span.end = p_;
        return Step::Child;
      }
    }
  }

  // The child elements of the element whose start tag begins at `at`, with
  // their names; false when the element does not scan.
  bool children(size_t start, std::vector<std::pair<std::string_view, Span>>& out) {
    p_ = start;
    bool selfClosed = false;
    if (!skipTag(selfClosed)) return false;
    if (selfClosed) return true;
    for (;;) {
      p_ = next('<', p_);
      if (p_ == std::string_view::npos) return false;
      const Markup m = skipMarkup();
      if (m == Markup::Broken) return false;
      if (m == Markup::Skipped) continue;
      if (at("</")) {
        return true;
      } else {
        const size_t begin = p_;
        const std::string_view n = name("<");
        p_ = begin;
        if (!skipElement()) return false;
        out.push_back({n, {begin, p_}});
      }
    }
  }

 private:
  std::string_view t_;
  size_t p_ = 0;

  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  // The bytes skipTag stops at.
  static constexpr std::array<bool, 256> kTagMarks = [] {
    std::array<bool, 256> marks{};
    for (const char c : {'"', '\'', '<', '>'}) marks[uint8_t(c)] = true;
    return marks;
  }();
  // Compared in place: called at every tag, where a library call costs
  // more than the few bytes it looks at.
  bool at(std::string_view s) const {
    if (p_ > t_.size()) return t_.substr(p_, s.size()) == s;  // throws as it always has
    if (t_.size() - p_ < s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
      if (t_[p_ + i] != s[i]) return false;
    return true;
  }
  // The first c at or after from; npos when there is none. Tags and values
  // are short, so a plain loop beats a library search here.
  size_t next(char c, size_t from) const {
    for (size_t q = from; q < t_.size(); ++q)
      if (t_[q] == c) return q;
    return std::string_view::npos;
  }
  void skipBlanks() {
    while (p_ < t_.size() && blank(t_[p_])) ++p_;
  }
  // Past the closer of the construct whose opener p_ is at.
  bool skipPast(std::string_view opener, std::string_view closer) {
    const size_t q = t_.find(closer, p_ + opener.size());
    if (q == std::string_view::npos) return false;
    p_ = q + closer.size();
    return true;
  }
  // Comments, character data and processing instructions are passed over;
  // any other "<!" construct is left to the whole parse.
  enum class Markup { None, Skipped, Broken };
  Markup skipMarkup() {
    // Every opener below starts "<!" or "<?".
    if (p_ + 1 >= t_.size() || t_[p_] != '<' || (t_[p_ + 1] != '!' && t_[p_ + 1] != '?'))
      return Markup::None;
    for (const auto& [opener, closer] :
         {std::pair<std::string_view, std::string_view>{"<!--", "-->"},
          {"<![CDATA[", "]]>"},
          {"<?", "?>"}})
      if (at(opener)) return skipPast(opener, closer) ? Markup::Skipped : Markup::Broken;
    return at("<!") ? Markup::Broken : Markup::None;
  }
  // The name that starts after p_ skips the given opener, "<" or "</";
  // p_ is left after it.
  std::string_view name(std::string_view opener) {
    p_ += opener.size();
    const size_t from = p_;
    while (p_ < t_.size() && !blank(t_[p_]) && t_[p_] != '/' && t_[p_] != '>') ++p_;
    return t_.substr(from, p_ - from);
  }
  // Past the '>' that ends the tag p_ is at or in, quoted values skipped.
  bool skipTag(bool& selfClosed) {
    const char* t = t_.data();
    const size_t n = t_.size();
    for (size_t q = at("<") ? p_ + 1 : p_; q < n; ++q) {
      // Names, blanks and '=' are passed at one test a byte.
      while (q < n && !kTagMarks[uint8_t(t[q])]) ++q;
      if (q == n) break;
      const char c = t[q];
      if (c == '"' || c == '\'') {
        q = next(c, q + 1);
        if (q == std::string_view::npos) return false;
      } else if (c == '<') {
        return false;
      } else if (c == '>') {
        selfClosed = q > 0 && t_[q - 1] == '/';
        p_ = q + 1;
        return true;
      }
    }
    return false;
  }
  // Past the end of the element whose start tag begins at p_.
  bool skipElement() {
    int64_t depth = 0;
    return skipElement(depth);
  }
  // The same, going on with `depth` elements open from p_. Out of text, the
  // scan stops at the start of the construct it could not pass (or at the
  // end of the text), with `depth` the elements open there, so that it can
  // go on from there once more text is held.
  bool skipElement(int64_t& depth) {
    for (;;) {
      const size_t lt = next('<', p_);
      if (lt == std::string_view::npos) {
        p_ = t_.size();
        return false;
      }
      p_ = lt;
      const Markup m = skipMarkup();
      if (m == Markup::Broken) {
        p_ = lt;
        return false;
      }
      if (m == Markup::None) {
        const bool end = at("</");
        bool selfClosed = false;
        if (!skipTag(selfClosed)) {
          p_ = lt;
          return false;
        }
        const int64_t open = end ? depth - 1 : selfClosed ? depth : depth + 1;
        if (open < 0) {
          p_ = lt;  // an end tag of nothing: refused again however it goes on
          return false;
        }
        depth = open;
        if (depth == 0) return true;
      }
    }
  }
  // Only blanks, comments and a declaration that names UTF-8, if any, may
  // come before the root: other encodings and document types are left to
  // the whole parse.
  bool prolog() {
    if (at("<?xml")) {
      const size_t end = t_.find("?>");
      if (end == std::string_view::npos) return false;
      const std::string_view decl = t_.substr(0, end);
      const size_t enc = decl.find("encoding");
      if (enc != std::string_view::npos) {
        const size_t quote = decl.find_first_of("\"'", enc);
        if (quote == std::string_view::npos) return false;
        const size_t close = decl.find(decl[quote], quote + 1);
        if (close == std::string_view::npos) return false;
        std::string value(decl.substr(quote + 1, close - quote - 1));
        for (char& c : value)
          if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (value != "utf-8" && value != "utf8") return false;
      }
      p_ = end + 2;
    }
    for (;;) {
      skipBlanks();
      if (at("<!--")) {
        if (!skipPast("<!--", "-->")) return false;
      } else if (at("<?") || at("<!") || !at("<")) {
        return false;
      } else {
        return true;
      }
    }
  }
};

// The spans of the lane sections of a road's (first) lanes element, none
// when it has none; false when the road does not scan.
bool laneSectionSpans(std::string_view text, const Span& road, std::vector<Span>& out) {
  ChildScan scan(text);
  std::vector<std::pair<std::string_view, Span>> kids;
  if (!scan.children(road.begin, kids)) return false;
  const auto lanes =
      std::find_if(kids.begin(), kids.end(), [](const auto& k) { return k.first == "lanes"; });
  if (lanes == kids.end()) return true;
  std::vector<std::pair<std::string_view, Span>> inLanes;
  if (!scan.children(lanes->second.begin, inLanes)) return false;
  for (const auto& [name, span] : inLanes)
    if (name == "laneSection") out.push_back(span);
  return true;
}

// Lane sections parsed one at a time in a document of their own.
class SpanFeed : public SectionFeed {
 public:
  SpanFeed(std::string_view text, const std::vector<Span>& spans) : text_(text), spans_(spans) {}
  size_t count() const override { return spans_.size(); }
  pugi::xml_node at(size_t i) override {
    read_ = std::max(read_, i + 1);
    const pugi::xml_node n = parseAlone(text_, spans_[i], scratch_, doc_);
    if (!n) throw XodrError("a lane section does not parse alone");
    return n;
  }
  // Whether the sections never read (the road skipped, or ignored as a
  // second of its id) are XML all the same: the whole parse refuses a file
  // with a broken one wherever it is. Checked in runs of about a split's
  // length, so no tree grows with the road.
  bool restParses() {
    for (size_t i = read_; i < spans_.size();) {
      size_t j = i + 1;
      while (j < spans_.size() && spans_[j].end - spans_[i].begin <= kXodrRoadSplitBytes) ++j;
      scratch_ = "<v>";
      scratch_.append(text_.data() + spans_[i].begin, spans_[j - 1].end - spans_[i].begin);
      scratch_ += "</v>";
      scratch_.push_back('\0');
      if (!doc_.load_buffer_inplace(scratch_.data(), scratch_.size(), pugi::parse_default,
                                    pugi::encoding_utf8))
        return false;
      i = j;
    }
    read_ = spans_.size();
    return true;
  }

 private:
  std::string_view text_;
  const std::vector<Span>& spans_;
  std::string scratch_;
  pugi::xml_document doc_;
  size_t read_ = 0;  // sections before this one were parsed
};

// A document's text as the record-by-record read walks it: a text in
// memory whole, or a file read a piece at a time, so that only the records
// at hand are held, never the whole file.
class RecordText {
 public:
  explicit RecordText(std::string_view whole)
      : held_(whole), nul_(whole.find('\0') != std::string_view::npos) {}
  // Room for the whole file is reserved, not touched: only the pages the
  // records at hand take are, so the text is never moved to grow.
  RecordText(InputFile& in, size_t piece)
      : in_(&in), piece_(piece), buffer_(std::in_place, size_t(in.size()) + 1) {}

  // The text held: the file's from base_ on.
  std::string_view held() const { return held_; }
  // A zero byte anywhere read so far: the scan leaves such a file to the
  // whole parse.
  bool nul() const { return nul_; }
  // The file's read error, if one ended the text.
  const std::string& error() const { return error_; }

  // Lets the text held before `keep` go and reads the next piece; false at
  // the end or on a read error.
  bool more(size_t keep) {
    if (!in_ || end_) return false;
    keep = std::min(keep, held_.size());
    const size_t kept = held_.size() - keep;
    start_ += keep;
    base_ += keep;
    char* data = buffer_->data();
    held_ = std::string_view(data + start_, kept);
    // No more than the file has left, so the text stays within the room.
    const uint64_t left = in_->size() - std::min<uint64_t>(in_->size(), base_ + kept);
    const size_t want = size_t(std::min<uint64_t>(piece_, left));
    if (want == 0) {
      end_ = true;
      return false;
    }
    // Text let go is written over once it outgrows what is kept: the pages
    // touched stay within about twice the longest record and a piece, and
    // each byte is moved about once.
    if (start_ > kept) {
      std::memmove(data, data + start_, kept);
      start_ = 0;
    }
    uint64_t got = 0;
    if (!in_->readSome(data + start_ + kept, want, got, &error_)) end_ = true;
    if (got == 0) end_ = true;
    if (std::memchr(data + start_ + kept, '\0', size_t(got))) nul_ = true;
    held_ = std::string_view(data + start_, kept + size_t(got));
    return got > 0;
  }

 private:
  InputFile* in_ = nullptr;
  size_t piece_ = 0;
  std::optional<HugeBuffer> buffer_;
  size_t start_ = 0;  // where the text held begins in the buffer
  std::string_view held_;
  size_t base_ = 0;
  bool end_ = false;
  bool nul_ = false;
  std::string error_;
};

// One read record by record: the model it builds and the one document
// every record is parsed in, so its memory is reused. Records are read as
// the scan meets them, junctions after every road as the whole parse reads
// them, so notes come in its order.
class RecordReader {
 public:
  explicit RecordReader(RecordText& text) : text_(text) {}

  // The model; nullopt when the file must be parsed whole.
  std::optional<XodrMap> read() {
    size_t at = 0;
    if (!rootRead(at)) return std::nullopt;
    try {
      if (!recordsRead(at) || !junctionsRead()) return std::nullopt;
    } catch (const XodrError&) {
      return std::nullopt;  // a later record may not be XML: the whole parse says
    }
    finish(r_);
    return std::move(map_);
  }

 private:
  // The one element of a span, named so when a name is given, or null when
  // it does not parse as such.
  pugi::xml_node element(std::string_view in, const Span& s, const char* named) {
    const pugi::xml_node n = parseAlone(in, s, scratch_, doc_);
    if (!n) return pugi::xml_node();
    const char* name = n.name();
    const bool known = std::strcmp(name, "road") == 0 || std::strcmp(name, "junction") == 0 ||
                       std::strcmp(name, "header") == 0;
    if (named ? std::strcmp(name, named) != 0 : known) return pugi::xml_node();
    return n;
  }

  // A long road's lane sections come one by one; the rest of it is parsed
  // with them cut out.
  bool roadRead(std::string_view held, const Span& s) {
    std::vector<Span> sections;
    if (s.end - s.begin > kXodrRoadSplitBytes && !laneSectionSpans(held, s, sections)) return false;
    if (sections.empty()) {
      const pugi::xml_node n = element(held, s, "road");
      if (!n) return false;
      readRoad(r_, n);
      return true;
    }
    std::string rest(held.substr(s.begin, sections.front().begin - s.begin));
    for (size_t i = 0; i + 1 < sections.size(); ++i)
      rest += held.substr(sections[i].end, sections[i + 1].begin - sections[i].end);
    rest += held.substr(sections.back().end, s.end - sections.back().end);
    const pugi::xml_node n = element(rest, {0, rest.size()}, "road");
    if (!n) return false;
    SpanFeed feed(held, sections);
    readRoad(r_, n, &feed);
    return feed.restParses();
  }

  // What comes before the records, the root's attributes among it, checked
  // with the root as an empty element. Nothing is dropped before it scans.
  // `at` becomes where the records begin.
  bool rootRead(size_t& at) {
    Span tag;
    for (;;) {
      if (text_.nul()) return false;
      ChildScan scan(text_.held());
      if (scan.root(tag)) {
        at = scan.at();
        break;
      }
      if (!text_.more(0)) return false;
    }
    std::string root(text_.held().substr(0, tag.end - 1));
    root += "/>";
    return bool(element(root, {0, root.size()}, "OpenDRIVE"));
  }

  // The root's children from `at` to its end, each read as it is met.
  bool recordsRead(size_t at) {
    ChildScan::Partial partial;
    for (;;) {
      const std::string_view held = text_.held();
      ChildScan scan(held, at);
      std::string_view name;
      Span s;
      const ChildScan::Step step = scan.child(name, s, partial);
      if (step == ChildScan::Step::Stuck || text_.nul()) {
        if (text_.nul() || !text_.more(at)) return false;
        partial.shift(at);
        at = 0;
        continue;
      }
      if (step == ChildScan::Step::End) return onlyBlanksFrom(scan.at());
      at = s.end;
      if (!recordRead(held, name, s)) return false;
    }
  }

  // Whether nothing but blanks follows the root's end at `at`.
  bool onlyBlanksFrom(size_t at) {
    for (;; at = 0) {
      const std::string_view rest = text_.held().substr(at);
      if (rest.find_first_not_of(" \t\n\r") != std::string_view::npos) return false;
      if (!text_.more(text_.held().size())) break;
    }
    return !text_.nul();
  }

  // One child of the root; junctions are kept to be read after the roads.
  bool recordRead(std::string_view held, std::string_view name, const Span& s) {
    if (name == "road") return roadRead(held, s);
    if (name == "junction") {
      junctions_.emplace_back(held.substr(s.begin, s.end - s.begin));
      return true;
    }
    if (name == "header") {
      const pugi::xml_node n = element(held, s, "header");
      if (!n) return false;
      if (!header_) readHeader(map_.header, n);
      header_ = true;
      return true;
    }
    return bool(element(held, s, nullptr));
  }

  bool junctionsRead() {
    for (const std::string& j : junctions_) {
      const pugi::xml_node n = element(j, {0, j.size()}, "junction");
      if (!n) return false;
      readJunction(r_, n);
    }
    return true;
  }

  RecordText& text_;
  XodrMap map_;
  Reader r_{map_};
  pugi::xml_document doc_;
  std::string scratch_;  // one buffer for every record
  bool header_ = false;  // the first header is the one read
  std::vector<std::string> junctions_;
};

std::optional<XodrMap> readByRecords(RecordText& text) { return RecordReader(text).read(); }

XodrMap parsed(const pugi::xml_parse_result& result, const pugi::xml_document& doc) {
  if (!result)
    throw XodrError(std::string(result.description()) + " at offset " +
                    std::to_string(result.offset));
  return readDocument(doc);
}

}  // namespace

}  // namespace xodrread

XodrMap readXodrText(std::string_view text) {
  xodrread::RecordText records(text);
  if (std::optional<XodrMap> map = xodrread::readByRecords(records)) return std::move(*map);
  pugi::xml_document doc;
  // No DOCTYPE parsing and no entity expansion beyond XML's five: a
  // nested-entity bomb stays text.
  const pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
  return xodrread::parsed(result, doc);
}

XodrMap readXodrTextInPlace(std::string text) {
  xodrread::RecordText records(text);
  if (std::optional<XodrMap> map = xodrread::readByRecords(records)) return std::move(*map);
  // A copying load parses one terminating zero more, which moves the offset
  // of an error at the end: so does this one.
  text.push_back('\0');
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
  return xodrread::parsed(result, doc);
}

XodrMap readXodrFile(const std::string& path, size_t pieceBytes) {
  // A pipe, folder or huge file is refused before anything is allocated.
  InputFile in;
  std::string reason;
  if (!in.open(path, kDocumentMaxBytes, &reason)) throw XodrError("cannot open " + reason);
  auto noRoom = [&] {
    return XodrError("cannot open " + path + ": not enough memory to read " +
                     byteSizeText(in.size()));
  };
  {
    std::optional<xodrread::RecordText> records;
    try {
      records.emplace(in, std::max<size_t>(pieceBytes, 1));
    } catch (const std::bad_alloc&) {
      throw noRoom();
    }
    if (std::optional<XodrMap> map = xodrread::readByRecords(*records)) return std::move(*map);
    if (!records->error().empty()) throw XodrError("cannot read " + records->error());
  }
  // The whole parse reads the buffer in place, so the file's bytes are held
  // once.
  if (!in.rewind(&reason)) throw XodrError("cannot read " + reason);
  std::optional<HugeBuffer> buffer;
  try {
    buffer.emplace(size_t(in.size()) + 1);
  } catch (const std::bad_alloc&) {
    throw noRoom();
  }
  uint64_t size = 0;
  if (!in.read(buffer->data(), size, &reason)) throw XodrError("cannot read " + reason);
  pugi::xml_document doc;
  const pugi::xml_parse_result result = doc.load_buffer_inplace(
      buffer->data(), size_t(size), pugi::parse_default, pugi::encoding_auto);
  return xodrread::parsed(result, doc);
}

}  // namespace tarvane
