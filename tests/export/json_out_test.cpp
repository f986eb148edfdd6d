/*
 * Holds an incremental JSON writer to the text nlohmann::json gives for the same document with
 * dump(1), down to the error it raises. A document goes in whole, member by member, as pieces
 * joined into an open array, or as runs of doubles, and the strings are compared. The writer
 * appends to a string the test owns, so containers must be opened and closed in nesting order
 * before that string is read.
 */
#include "export/json_out.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

using namespace tarvane;

namespace {

using Json = nlohmann::json;

std::string written(const Json& doc) {
  std::string out;
  JsonOut j(out);
  j.value(doc);
  return out;
}

}  // namespace

// The text is the JSON library's dump(1) of the same document, byte for byte.
TEST(JsonOut, WritesWhatTheLibraryDumps) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Json doc;
  };
  const Case cases[] = {
      {"empty object", Json::object()},
      {"empty array", Json::array()},
      {"empty containers inside", {{"a", Json::array()}, {"b", Json::object()}}},
      {"nested", {{"list", {1, {{"x", 2}}, Json::array({3, 4})}}, {"z", nullptr}}},
      {"whole doubles", Json::array({0.0, -0.0, 1.0, -2.0, 100.0, 1e15, 1e16, 1e17})},
      {"fractions",
       Json::array({0.5, 0.1, double(0.1f), double(0.15f), 1e-4, 1e-5, 123.456, -0.001})},
      {"extremes",
       Json::array({1e300, -1e-300, std::numeric_limits<double>::min(),
                    std::numeric_limits<double>::denorm_min(), 5e-324, 1.7976931348623157e308})},
      {"not finite", Json::array({std::nan(""), inf, -inf})},
      {"integers", Json::array({0, -1, int64_t(-9223372036854775807LL - 1),
                                uint64_t(18446744073709551615ULL), uint8_t(255), int32_t(-7)})},
      {"booleans", Json::array({true, false})},
      {"strings",
       Json::array({"", "plain", "quote \" and backslash \\", "tab\tline\nreturn\rback\bform\f",
                    std::string("nul\x01\x1f and del\x7f", 14), "caf\xc3\xa9 \xe2\x82\xac"})},
      {"keys in byte order", {{"b", 1}, {"B", 2}, {"a b", 3}, {"\xc3\xa9", 4}}},
  };
  // The library prints NaN and both infinities as null and keeps -0.0 apart from 0.0, so the
  // writer has to do the same.
  for (const Case& c : cases) EXPECT_EQ(written(c.doc), c.doc.dump(1)) << c.name;
}

// A long document repeats doubles, which are then written from memory, and
// may nest deeper than the usual indentation.
TEST(JsonOut, LongAndDeepDocumentsAsTheLibraryDumps) {
  Json points = Json::array();
  // x takes 700 different values, so over 20000 rows each comes up 28 or 29 times, while z starts
  // again after 9001 rows. The last number, 1e-7 * i, is new in every row, which keeps repeated
  // and first-seen doubles mixed to the end.
  for (int i = 0; i < 20000; ++i) {
    const float x = float(i % 700) * 0.137f - 40.0f;
    const float z = float(i % 9001) * -1.003f;
    points.push_back({double(x), double(float(i % 3) * 0.15f), double(z), -0.0, 1e-7 * i});
  }
  EXPECT_EQ(written(points), points.dump(1));

  Json deep = 0.25;
  // Each turn puts the previous array first and a number after it, so the writer must also find
  // the right indentation again at each of the 80 levels on its way out.
  for (int level = 0; level < 80; ++level) deep = Json::array({deep, level % 2 ? 0.5 : -1.5});
  EXPECT_EQ(written(deep), deep.dump(1));
}

TEST(JsonOut, MembersAndValuesWrittenOneByOne) {
  std::string out;
  JsonOut j(out);
  j.object();
  j.key("list").array().value(1.5f).value(uint32_t(7)).value(-3).close();
  j.member("name", "x");
  j.key("none").object().close();
  j.member("ok", true);
  j.close();
  // The library sorts object keys when it parses, so this holds only because the members were
  // added in byte order: list, name, none, ok. The literal below pins the text without the
  // library's help.
  EXPECT_EQ(out, Json::parse(out).dump(1));
  EXPECT_EQ(out,
            "{\n \"list\": [\n  1.5,\n  7,\n  -3\n ],\n \"name\": \"x\",\n \"none\": {},\n"
            " \"ok\": true\n}");
  EXPECT_EQ(j.depth(), 0);
}

// Text that is not UTF-8 fails as the library's dump fails, with its words.
TEST(JsonOut, TextThatIsNotUtf8FailsAsTheLibraryDoes) {
  for (const std::string& bad :
       {std::string("caf\xe9"), std::string("\xc3"), std::string("ok \xff\xfe")}) {
    std::string expected;
    try {
      (void)Json(bad).dump(1);
    } catch (const Json::exception& e) {
      expected = e.what();
    }
    // Had the library raised nothing, expected would be empty and the comparison below would prove
    // nothing.
    ASSERT_FALSE(expected.empty());
    std::string out;
    JsonOut j(out);
    try {
      j.value(bad);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const Json::exception& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
}

// Elements written apart by piece writers and joined in order read as one
// writer's text, whichever pieces are empty, and the writer goes on after.
TEST(JsonOut, PiecesJoinedInOrderAsOneWriter) {
  const Json elements = Json::array({1.5, {{"a", Json::array({0.1, -2})}}, "x", Json::array()});
  struct Case {
    const char* name;
    std::vector<std::vector<int>> pieces;  // element indices each piece writes
  };
  const Case cases[] = {
      {"one piece", {{0, 1, 2, 3}}},
      {"one each", {{0}, {1}, {2}, {3}}},
      {"empty first and between", {{}, {0, 1}, {}, {2}, {3}, {}}},
      {"all empty", {{}, {}}},
      {"none", {}},
  };
  for (const Case& c : cases) {
    Json list = Json::array();
    for (const std::vector<int>& piece : c.pieces)
      for (int i : piece) list.push_back(elements[size_t(i)]);
    const Json doc = {{"list", list}, {"z", 3}};

    std::string out;
    JsonOut j(out);
    j.object().key("list").array();
    NumberTexts numbers;
    for (const std::vector<int>& piece : c.pieces) {
      std::string text;
      // The writer is made from j while the list array is open: its elements need the two spaces
      // of an array inside an object, although text itself starts empty.
      JsonOut writer(text, j, &numbers);
      for (int i : piece) writer.value(elements[size_t(i)]);
      // An empty text must add neither comma nor line break, or the all-empty case would not come
      // out as [].
      j.elements(text);
    }
    j.close().member("z", 3).close();
    EXPECT_EQ(out, doc.dump(1)) << c.name;
  }
}

// Arrays of doubles written in one piece read as those written one value at
// a time, at any depth, for any count.
TEST(JsonOut, NumberArraysAsValueByValue) {
  const double v[] = {0.15000000596046448, -0.0, std::nan(""), 1e-05, 123456.789, 2.5};
  for (const int depth : {0, 1, 3, 63, 64, 65, 80})
    for (size_t count = 0; count <= std::size(v); ++count) {
      std::string whole, one;
      JsonOut a(whole), b(one);
      for (int level = 0; level < depth; ++level) {
        a.array();
        b.array();
      }
      // The second round puts an array right after a finished one, which at depth 1 and beyond
      // needs a comma between them.
      for (int repeat = 0; repeat < 2; ++repeat) {
        a.numbers(v, count);
        b.array();
        for (size_t i = 0; i < count; ++i) b.value(v[i]);
        b.close();
      }
      for (int level = 0; level < depth; ++level) {
        a.close();
        b.close();
      }
      EXPECT_EQ(whole, one) << depth << " " << count;
    }
}
