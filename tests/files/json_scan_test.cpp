// The quick scanner must make exactly the SAX calls of the JSON library's
// parser for every text it takes, and give up on every text it cannot take
// that way, invalid JSON included.

#include "files/json_scan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "files/json_internal.h"
#include "files/json_tape.h"
#include "files/map_file.h"
#include "geometry/grid_map.h"

using namespace tarvane;

namespace {

// Stands in for a SAX handler and writes each call down as one string, with a leading mark for its
// kind. The number 3 becomes "u3" and the string "3" becomes "s3", so equal lists mean the same
// calls with the same values in the same order. Returning true tells the parser to go on.
struct Recorder {
  std::vector<std::string> calls;

  bool add(std::string call) {
    calls.push_back(std::move(call));
    return true;
  }
  bool null() { return add("null"); }
  bool boolean(bool v) { return add(v ? "true" : "false"); }
  // The library reports negative whole numbers here and the others as unsigned: -2 is recorded as
  // "i-2", 2 as "u2". A scanner that picked the other call would be noticed.
  bool number_integer(Json::number_integer_t v) { return add("i" + std::to_string(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return add("u" + std::to_string(v)); }
  bool number_float(Json::number_float_t v, const std::string&) {
    // Compares the exact bits, since std::to_string on the double would round to six decimals and
    // hide small differences.
    return add("f" + std::to_string(std::bit_cast<uint64_t>(v)));
  }
  bool string(std::string& v) { return add("s" + v); }
  bool binary(Json::binary_t&) { return add("binary"); }
  // For JSON text the library passes the largest size_t as an unknown size, and the scanner must
  // pass the same value to match.
  bool start_object(std::size_t n) { return add("{" + std::to_string(n)); }
  bool key(std::string& k) { return add("k" + k); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t n) { return add("[" + std::to_string(n)); }
  bool end_array() { return add("]"); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    add("error");
    // Returning false ends the library's parse, which then reports failure.
    return false;
  }
};

struct Reads {
  bool quick = false;
  bool library = false;
  Recorder quickCalls;
  Recorder libraryCalls;
};

Reads readBoth(const std::string& text) {
  Reads r;
  // The scanner may already have made calls when it gives up, so quickCalls means something only
  // if quick is true.
  r.quick = scanPlainJson(text.data(), text.size(), r.quickCalls);
  r.library = Json::sax_parse(text.data(), text.data() + text.size(), &r.libraryCalls);
  return r;
}

// What the quick scanner takes, the library takes with the same calls.
void expectAgreement(const std::string& text) {
  const Reads r = readBoth(text);
  // Giving up is allowed for any text, so only a text the scanner took is compared.
  if (!r.quick) return;
  EXPECT_TRUE(r.library) << text;
  EXPECT_EQ(r.quickCalls.calls, r.libraryCalls.calls) << text;
}

}  // namespace

TEST(JsonScan, TakesPlainJsonWithTheLibrarysCalls) {
  // A depth of 200 must still be taken, while the next test expects 300 to be left to the library.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string cases[] = {
      R"({"a": 1, "b": [true, false, null], "c": -2, "d": 1.5e3, "e": "x"})",
      "  [ ]  ",
      "{}",
      "\t\r\n{ \"a\" : { \"b\" : [ [ ], { } ] } }\n",
      "0",
      "-0",
      "-0.0",
      "[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
      "[1E+2, 2.5e-3, 0.1, 1e0, 123456789012345678901234567890, 4.9e-324, 1.7976931348623157e308]",
      "[28.796525955200195, 0.15000000596046448, -8.069441795349121]",
      R"(["escapes \" \\ \/ \b \f \n \r \t", "", "Straße", "€ 5", "𝄞", "ab\u0063d"])",
      R"({"a": 1, "a": 2})",
      deep,
  };
  for (const std::string& text : cases) {
    const Reads r = readBoth(text);
    // The one case with such an escape is valid JSON, so the library must take it while the
    // scanner gives up.
    const bool unicodeEscape = text.find("\\u") != std::string::npos;
    EXPECT_EQ(r.quick, !unicodeEscape) << text;
    EXPECT_TRUE(r.library) << text;
    if (r.quick) {
      EXPECT_EQ(r.quickCalls.calls, r.libraryCalls.calls) << text;
    }
  }
}

TEST(JsonScan, GivesUpOnWhatItCannotTake) {
  const std::string cases[] = {
      // Valid, but left to the library.
      "\xEF\xBB\xBF{}",
      R"("\u00e9")",
      "1e999",
      "1e-400",
      std::string(300, '[') + std::string(300, ']'),
      // Invalid.
      "",
      "   ",
      R"({"a": 1,})",
      "[1 2]",
      "[1,]",
      "01",
      "1.",
      ".5",
      "-",
      "1e",
      "+1",
      R"("abc)",
      "\"a\x01b\"",
      "\"\xC0\x80\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xE2\x82\"",
      R"("\x")",
      "{} x",
      "{}{}",
      "tru",
      "nul",
      "{\"a\" 1}",
      "{1: 2}",
      "[",
      "{\"a\":",
  };
  for (const std::string& text : cases) {
    const Reads r = readBoth(text);
    // The library's result is not checked, because the list mixes valid and invalid texts.
    EXPECT_FALSE(r.quick) << text;
  }
}

// Damaged map text: whatever the scanner still takes, it reads as the
// library does; the rest it gives up on.
TEST(JsonScan, DamagedMapTextReadsAsTheLibraryReadsIt) {
  const std::string map = mapToJsonText(randomMap(6, 3), 1, true);
  // Without this the test could pass while checking nothing: a scanner that refused every map
  // would make expectAgreement return early each time.
  ASSERT_TRUE(readBoth(map).quick);
  expectAgreement(map);
  // The fixed seed gives the same damage on every run, so a failure can be repeated.
  std::mt19937 random(7);
  const char bytes[] = "{}[]\",:.-+eE0123456789 \\ntfu\x80\xC3\xA9\x01";
  for (int round = 0; round < 3000; ++round) {
    std::string text = map;
    const int edits = 1 + int(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % text.size();
      // The array's size counts its closing zero byte, which the subtraction keeps out of the
      // choice.
      const char c = bytes[random() % (sizeof bytes - 1)];
      switch (random() % 3) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(text.begin() + long(at), c);
          break;
        default:
          text.erase(at, 1);
      }
    }
    expectAgreement(text);
    // Stops at the first disagreement, as each failure prints a whole map text.
    if (HasFailure()) return;
  }
}

// A recorded value plays back the calls it was recorded from, and next()
// steps over a whole value.
TEST(JsonTape, ReplaysTheCallsItRecordedAndStepsOverValues) {
  const std::string texts[] = {
      R"({"a": [1, -2, 2.5, {"b": null}], "c": "t\"x", "d": {}, "e": [], "f": true})",
      R"([18446744073709551615, -9223372036854775808, 1e308, "", false])",
      mapToJsonText(gridMap(20), 1, true)};
  for (const std::string& text : texts) {
    JsonTape tape;
    Recorder direct;
    ASSERT_TRUE(scanPlainJson(text.data(), text.size(), tape)) << text;
    // The same scanner feeds both the tape and a plain recorder, so any difference after replay
    // comes from the tape.
    ASSERT_TRUE(scanPlainJson(text.data(), text.size(), direct)) << text;
    EXPECT_TRUE(tape.complete());
    Recorder replayed;
    tape.replay(replayed);
    EXPECT_EQ(replayed.calls, direct.calls) << text;
    // A text holds one top-level value, so stepping over the entry at 0 must land at the end of
    // the tape.
    EXPECT_EQ(tape.next(0), tape.size()) << text;
  }

  JsonTape tape;
  const std::string text = R"({"a": [1, {"b": 2}], "c": 3})";
  ASSERT_TRUE(scanPlainJson(text.data(), text.size(), tape));
  ASSERT_EQ(tape[1].kind, JsonTape::Kind::Key);
  // Entry 0 opens the object, 1 is the key "a" and 2 opens its array. Stepping from 2 skips the
  // nested object as well and lands on the key "c", with its value 3 right behind it.
  const size_t c = tape.next(2);  // past "a"'s array
  ASSERT_LT(c, tape.size());
  EXPECT_EQ(tape.text(tape[c]), "c");
  EXPECT_EQ(tape[c + 1].integer, 3);
  tape.clear();
  EXPECT_TRUE(tape.empty());
  // A tape counts as complete only once it holds a finished value, so an empty one does not.
  EXPECT_FALSE(tape.complete());
}
