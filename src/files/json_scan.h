#pragma once

// A quick reader of plain JSON text for the JSON library's SAX handlers.
// The library's own parser reads a character at a time through its input
// adapter, which on a large map costs more than everything done with what
// it reads.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvane {

namespace json_scan {

inline constexpr int kMaxDepth = 256;

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

template <class Handler>
class Scanner {
 public:
  Scanner(const char* text, size_t size, Handler& handler)
      : p_(text), end_(text + size), handler_(handler) {}

  bool document() {
    skipSpace();
    if (!value(0)) return false;
    skipSpace();
    return p_ == end_;
  }

 private:
  void skipSpace() {
    while (p_ != end_ && isSpace(*p_)) ++p_;
  }

  bool value(int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return object(depth + 1);
      case '[':
        return array(depth + 1);
      case '"':
        if (!string()) return false;
        return handler_.string(text_);
      case 't':
        return literal("true", 4) && handler_.boolean(true);
      case 'f':
        return literal("false", 5) && handler_.boolean(false);
      case 'n':
        return literal("null", 4) && handler_.null();
      default:
        return number();
    }
  }

  bool literal(const char* word, size_t length) {
    if (size_t(end_ - p_) < length) return false;
    for (size_t i = 0; i < length; ++i)
      if (p_[i] != word[i]) return false;
    p_ += length;
    return true;
  }

  bool object(int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;  // '{'
    if (!handler_.start_object(size_t(-1))) return false;
    skipSpace();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return handler_.end_object();
    }
    for (;;) {
      if (p_ == end_ || *p_ != '"' || !string() || !handler_.key(text_)) return false;
      skipSpace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skipSpace();
      if (!value(depth)) return false;
      skipSpace();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        return handler_.end_object();
      }
      if (*p_ != ',') return false;
      ++p_;
      skipSpace();
    }
  }

  bool array(int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;  // '['
    if (!handler_.start_array(size_t(-1))) return false;
    skipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return handler_.end_array();
    }
    for (;;) {
      if (!value(depth)) return false;
      skipSpace();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        return handler_.end_array();
      }
      if (*p_ != ',') return false;
      ++p_;
      skipSpace();
    }
  }

  // Bytes 0x80 and up must form a well-formed UTF-8 sequence, as the
  // library requires; returns the sequence's length, 0 when it is not one.
  size_t utf8Length(const unsigned char* s) const {
    const size_t left = size_t(reinterpret_cast<const unsigned char*>(end_) - s);
    auto tail = [&](size_t i) { return i < left && s[i] >= 0x80 && s[i] <= 0xBF; };
    auto in = [&](size_t i, unsigned lo, unsigned hi) {
      return i < left && s[i] >= lo && s[i] <= hi;
    };
    const unsigned c = s[0];
    if (c >= 0xC2 && c <= 0xDF) return tail(1) ? 2 : 0;
    if (c == 0xE0) return in(1, 0xA0, 0xBF) && tail(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return tail(1) && tail(2) ? 3 : 0;
    if (c == 0xED) return in(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
    if (c == 0xF0) return in(1, 0x90, 0xBF) && tail(2) && tail(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return tail(1) && tail(2) && tail(3) ? 4 : 0;
    if (c == 0xF4) return in(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
    return 0;
  }

  // The string at p_ (its opening quote) into text_. Short escapes are
  // taken; \u escapes are left to the library.
  bool string() {
    ++p_;  // '"'
    text_.clear();
    const char* run = p_;
    while (p_ != end_) {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        text_.append(run, p_);
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c < 0x80 && c != '\\') {
        ++p_;
        continue;
      }
      if (c >= 0x80) {
        const size_t n = utf8Length(reinterpret_cast<const unsigned char*>(p_));
        if (n == 0) return false;
        p_ += n;
        continue;
      }
      text_.append(run, p_);
      if (++p_ == end_) return false;
      char out = 0;
      switch (*p_) {
        case '"':
        case '\\':
        case '/':
          out = *p_;
          break;
        case 'b':
          out = '\b';
          break;
        case 'f':
          out = '\f';
          break;
        case 'n':
          out = '\n';
          break;
        case 'r':
          out = '\r';
          break;
        case 't':
          out = '\t';
          break;
        default:
          return false;
      }
      text_ += out;
      run = ++p_;
    }
    return false;
  }

  // The library reads an integer without fraction or exponent with
  // strtoll (negative) or strtoull, and every other number, or an integer
  // those refuse, with strtod; from_chars gives the same correctly rounded
  // values. A double out of range is left to the library.
  bool number() {
    const char* start = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_ || !isDigit(*p_)) return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    bool integer = true;
    if (p_ != end_ && *p_ == '.') {
      integer = false;
      ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    if (integer) {
      if (*start == '-') {
        int64_t v = 0;
        const auto r = std::from_chars(start, p_, v);
        if (r.ec == std::errc() && r.ptr == p_) return handler_.number_integer(v);
      } else {
        uint64_t v = 0;
        const auto r = std::from_chars(start, p_, v);
        if (r.ec == std::errc() && r.ptr == p_) return handler_.number_unsigned(v);
      }
    }
    double v = 0.0;
    const auto r = std::from_chars(start, p_, v);
    if (r.ec != std::errc() || r.ptr != p_) return false;
    return handler_.number_float(v, noText_);
  }

  const char* p_;
  const char* end_;
  Handler& handler_;
  std::string text_;
  const std::string noText_;
};

}  // namespace json_scan

// Makes the handler's calls that the library's sax_parse would make for
// the text, for text in the common form: any valid JSON without \u escapes
// or a byte-order mark, numbers within the double range, nesting at most
// 256 deep. The text of a number is not passed on (number_float gets an
// empty string). Anything else, and every text that is not valid JSON,
// makes it give up and return false, some calls made; the caller reads the
// text again with the library, which says what is wrong in its own words.
// A handler returning false stops it too. Handlers' exceptions pass through.
template <class Handler>
bool scanPlainJson(const char* text, size_t size, Handler& handler) {
  return json_scan::Scanner<Handler>(text, size, handler).document();
}

}  // namespace tarvane
