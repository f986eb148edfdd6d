#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tarvane {

// The library's text of doubles written lately, by their bits: coordinates
// and heights repeat, and the library's conversion is the dearest part of a
// long document. A table serves one writer at a time; the pieces of one
// document may take turns with it.
class NumberTexts {
 public:
  // The text written at `at`, which has room for 32 characters; its end.
  char* write(char* at, double v);

 private:
  struct Slot {
    uint64_t bits = 0;
    uint8_t length = 0;  // 0: empty
    char text[31];
  };
  static constexpr size_t kSlots = 4096;
  std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
};

// Writes JSON into a string, appending in place, in exactly the text the
// JSON library's dump(1) gives for the same document: one blank of
// indentation a level, "key": value, every array element and object member
// on a line of its own, {} and [] when empty, doubles in the library's
// shortest form ("1.0", "0.15000000596046448", "1e-05"), non-finite ones as
// null, strings escaped as the library escapes them. Its documents keep
// object members in byte order of their keys; so must the caller.
class JsonOut {
 public:
  explicit JsonOut(std::string& out) : out_(out) {}
  // A writer of elements of `at`'s innermost open array into `out`, each
  // with the comma that parts it from the one before, so that pieces made
  // apart (on other threads) can be joined in order by at.elements(); its
  // doubles go through `numbers`, or a table of its own when null.
  JsonOut(std::string& out, const JsonOut& at, NumberTexts* numbers = nullptr);
  JsonOut(const JsonOut&) = delete;
  JsonOut& operator=(const JsonOut&) = delete;

  // Open an object or array as the next value; close() ends the innermost.
  JsonOut& object();
  JsonOut& array();
  JsonOut& close();
  // The next member's name, inside an object.
  JsonOut& key(std::string_view name);

  // Throws the library's exception for text that is not UTF-8, as its dump does.
  JsonOut& value(std::string_view text);
  JsonOut& value(const char* text) { return value(std::string_view(text)); }
  JsonOut& value(const std::string& text) { return value(std::string_view(text)); }
  JsonOut& value(bool v);
  JsonOut& value(double v);
  template <std::integral T>
  requires(!std::same_as<T, bool>) JsonOut& value(T v) {
    if constexpr (std::is_signed_v<T>)
      return signedValue(int64_t(v));
    else
      return unsignedValue(uint64_t(v));
  }
  JsonOut& value(std::nullptr_t);
  // An array of the doubles, as array(), value(v[i]) each and close() write
  // it, appended in one piece: points and pairs are most of a long document.
  JsonOut& numbers(const double* v, size_t count);
  // A document of the library, written at this place.
  JsonOut& value(const nlohmann::json& v);

  // key(name) and value(v).
  template <typename T>
  JsonOut& member(std::string_view name, const T& v) {
    return key(name).value(v);
  }

  // Text of a piece writer (see above) of the innermost open array,
  // appended as its next elements; nothing for an empty piece.
  JsonOut& elements(std::string_view piece);

  int depth() const { return int(open_.size()); }

 private:
  struct Level {
    bool array = false;
    bool empty = true;
  };
  JsonOut& signedValue(int64_t v);
  JsonOut& unsignedValue(uint64_t v);
  // Before a value: the separator and indentation an array element needs.
  void beginValue();
  // The separator, line break and indentation before an element or member.
  void newLine(Level& l);
  void indent(size_t level);
  // The text of a double at `at` (room for 32 characters); its end.
  char* number(char* at, double v);

  // A writer makes its own table once it has written a few hundred doubles.
  static constexpr size_t kNumbersBeforeMemo = 256;

  std::string& out_;
  std::vector<Level> open_;
  std::unique_ptr<NumberTexts> ownNumbers_;
  NumberTexts* numbers_ = nullptr;
  size_t doubles_ = 0;
};

// The library's text of a double in a JSON document.
void appendJsonNumber(std::string& out, double v);
// The same at `at`, which has room for 32 characters; its end.
char* writeJsonNumber(char* at, double v);

}  // namespace tarvane
