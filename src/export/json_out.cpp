/*
 * Appends indented JSON to a string as the calls come in, without building a document first. A
 * stack of open levels records whether each is an array and whether it is still empty; from this
 * come the commas, line breaks and indentation. In an array each value makes its own break, while
 * in an object key() makes it, so there every value must follow its key. Each object() or array()
 * needs a matching close(). Doubles go through a table of recent texts once enough of them have
 * been written.
 */
#include "export/json_out.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace tarvane {

// The caller provides at least 32 bytes. No closing zero is written; the return value is the end
// of the text. JSON has no NaN or infinity, so they become null.
char* writeJsonNumber(char* at, double v) {
  if (!std::isfinite(v)) {
    std::memcpy(at, "null", 4);
    return at + 4;
  }
  // The library's own conversion, so that the digits are those of its dump
  // (at most 24 characters, "-1.7976931348623157e+308").
  return nlohmann::detail::to_chars(at, at + 32, v);
}

void appendJsonNumber(std::string& out, double v) {
  char buffer[32];
  out.append(buffer, writeJsonNumber(buffer, v));
}

void JsonOut::indent(size_t level) { out_.append(level, ' '); }

namespace {

// A comma, a line break and the blanks of the deepest indentation a
// document commonly has, appended in one piece.
constexpr char kBreak[] = ",\n                                                                ";
// The array also counts the comma, the line break and the closing zero, hence 3 less.
constexpr size_t kBreakBlanks = sizeof kBreak - 3;

// True when the text can stand between quotes unchanged. Anything else, non-ASCII included, is
// left to the library.
bool plainText(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

void JsonOut::newLine(Level& l) {
  const size_t level = open_.size();
  const size_t skip = l.empty ? 1 : 0;  // no comma before the first
  l.empty = false;
  if (level <= kBreakBlanks) {
    // Skipping starts the copy behind the comma. At level 3 the first element gets a line break
    // and 3 blanks, 4 characters; later ones get 5 with the comma.
    out_.append(kBreak + skip, 2 - skip + level);
    return;
  }
  out_.append(kBreak + skip, 2 - skip);
  indent(level);
}

void JsonOut::beginValue() {
  if (open_.empty() || !open_.back().array) return;  // at the top, or after key()
  newLine(open_.back());
}

// Writes a piece of an open array into another string, at the same depth as the given writer,
// which must have a level open. The piece is later joined to the array by elements().
JsonOut::JsonOut(std::string& out, const JsonOut& at, NumberTexts* numbers)
    : out_(out), open_(at.open_), numbers_(numbers) {
  open_.back().empty = false;  // every element gets its comma
}

JsonOut& JsonOut::elements(std::string_view piece) {
  if (piece.empty()) return *this;
  Level& l = open_.back();
  // Relies on the piece starting with a comma, as the constructor above ensures.
  if (l.empty) piece.remove_prefix(1);  // the first element has no comma
  l.empty = false;
  out_.append(piece);
  return *this;
}

JsonOut& JsonOut::object() {
  // Before the push, since the break belongs to the enclosing level.
  beginValue();
  out_ += '{';
  open_.push_back({false, true});
  return *this;
}

JsonOut& JsonOut::array() {
  beginValue();
  out_ += '[';
  open_.push_back({true, true});
  return *this;
}

JsonOut& JsonOut::close() {
  if (open_.empty()) return *this;
  const Level l = open_.back();
  open_.pop_back();
  // An empty level closes on the same line, as {} or [].
  if (!l.empty) {
    out_ += '\n';
    // The level is already popped, so the bracket lines up with the line that opened it.
    indent(open_.size());
  }
  out_ += l.array ? ']' : '}';
  return *this;
}

// Needs an open object. The value that follows adds no break of its own.
JsonOut& JsonOut::key(std::string_view name) {
  Level& l = open_.back();
  const size_t level = open_.size();
  constexpr size_t kShort = 64;
  if (level <= kBreakBlanks && name.size() <= kShort && plainText(name)) {
    // The line break, indentation and key in one piece.
    char buffer[2 + kBreakBlanks + kShort + 4];
    const size_t skip = l.empty ? 1 : 0;  // no comma before the first
    l.empty = false;
    char* p = buffer;
    std::memcpy(p, kBreak + skip, 2 - skip + level);
    p += 2 - skip + level;
    *p++ = '"';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    std::memcpy(p, "\": ", 3);
    out_.append(buffer, p + 3);
    return *this;
  }
  newLine(l);
  if (plainText(name)) {
    out_ += '"';
    out_.append(name);
    out_.append("\": ", 3);
    return *this;
  }
  // Inside an object value() adds no comma or break, so it can write the escaped name as well.
  value(name);
  out_.append(": ", 2);
  return *this;
}

JsonOut& JsonOut::value(std::string_view text) {
  beginValue();
  if (plainText(text)) {
    const size_t start = out_.size();
    out_.resize(start + text.size() + 2);
    char* p = out_.data() + start;
    *p = '"';
    std::memcpy(p + 1, text.data(), text.size());
    p[text.size() + 1] = '"';
  } else {
    // Escapes, UTF-8 checks and their errors exactly as the library's dump.
    out_ += nlohmann::json(std::string(text)).dump();
  }
  return *this;
}

JsonOut& JsonOut::value(bool v) {
  beginValue();
  out_ += v ? "true" : "false";
  return *this;
}

JsonOut& JsonOut::value(std::nullptr_t) {
  beginValue();
  out_ += "null";
  return *this;
}

JsonOut& JsonOut::value(double v) {
  beginValue();
  char buffer[32];
  out_.append(buffer, number(buffer, v));
  return *this;
}

// The first doubles are converted directly, so a small document never allocates the table. A table
// handed to the constructor is used from the first number on.
char* JsonOut::number(char* at, double v) {
  if (!numbers_) {
    if (++doubles_ < kNumbersBeforeMemo) return writeJsonNumber(at, v);
    ownNumbers_ = std::make_unique<NumberTexts>();
    numbers_ = ownNumbers_.get();
  }
  return numbers_->write(at, v);
}

char* NumberTexts::write(char* at, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  // The top 12 bits of the product pick the slot. Comparing bits rather than values keeps 0.0 and
  // -0.0 apart and lets a NaN match itself.
  Slot& slot = slots_[size_t((bits * 0x9E3779B97F4A7C15ull) >> 52) % kSlots];
  if (slot.length == 0 || slot.bits != bits) {
    char* const end = writeJsonNumber(at, v);
    const size_t length = size_t(end - at);
    // A length of 0 marks an unused slot. A text too long for the slot is converted anew each time
    // and leaves the slot as it was; otherwise the newer number replaces the older.
    if (length < sizeof slot.text) {
      slot.bits = bits;
      slot.length = uint8_t(length);
      std::memcpy(slot.text, at, length);
    }
    return end;
  }
  std::memcpy(at, slot.text, slot.length);
  return at + slot.length;
}

// Gives the same text as array(), a value() for each number and close(), but appends it in one
// piece. Empty, longer or very deep arrays take those calls instead.
JsonOut& JsonOut::numbers(const double* v, size_t count) {
  const size_t level = open_.size() + 1;  // of the elements
  constexpr size_t kMaxCount = 4;
  if (count == 0 || count > kMaxCount || level > kBreakBlanks) {
    array();
    for (size_t i = 0; i < count; ++i) value(v[i]);
    return close();
  }
  beginValue();
  // Sized for the worst case: each number with its break, full indentation and 32 bytes for the
  // conversion, then the closing line.
  char buffer[kMaxCount * (2 + kBreakBlanks + 32) + 2 + kBreakBlanks + 2];
  char* p = buffer;
  *p++ = '[';
  for (size_t i = 0; i < count; ++i) {
    const size_t skip = i == 0 ? 1 : 0;  // no comma before the first
    std::memcpy(p, kBreak + skip, 2 - skip + level);
    p += 2 - skip + level;
    p = number(p, v[i]);
  }
  // The elements' level is never pushed, so it is one more than the closing depth. With two levels
  // open it is 3: a line break and two blanks.
  std::memcpy(p, kBreak + 1, level);  // the line break and the closing indentation
  p += level;
  *p++ = ']';
  out_.append(buffer, p);
  return *this;
}

JsonOut& JsonOut::signedValue(int64_t v) {
  beginValue();
  // A 64-bit integer takes at most 20 characters, sign included.
  char buffer[24];
  out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  return *this;
}

JsonOut& JsonOut::unsignedValue(uint64_t v) {
  beginValue();
  char buffer[24];
  out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  return *this;
}

// Walks the document recursively through the same calls as above, so it takes on the current
// indentation. Integers stay apart from doubles: 5 is written as 5, the double as 5.0.
JsonOut& JsonOut::value(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::object:
      object();
      for (const auto& [name, member] : v.items()) key(name).value(member);
      return close();
    case nlohmann::json::value_t::array:
      array();
      for (const nlohmann::json& element : v) value(element);
      return close();
    case nlohmann::json::value_t::string:
      return value(v.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean:
      return value(v.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return signedValue(v.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return unsignedValue(v.get<uint64_t>());
    case nlohmann::json::value_t::number_float:
      return value(v.get<double>());
    default:
      // Null, and what a text document cannot hold, as the library writes it.
      beginValue();
      out_ += v.dump();
      return *this;
  }
}

}  // namespace tarvane
