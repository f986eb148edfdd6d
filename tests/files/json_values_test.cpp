/*
 * Checks how single JSON values, keyed values and Base64 text are converted, down to the exact
 * message of each failure tested. errorOf() runs a read and hands back its message, so a refused
 * value can be compared like a result. The JSON tests build small values or parse short texts,
 * then look at defaults, rounding, saturation and refusals. The Base64 tests encode known bytes,
 * decode the text again, and then decode texts that were broken up or cut.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "files/base64.h"
#include "files/json_internal.h"

using namespace tarvane;

namespace {

// The library's message for reading v with fn, or "" when it succeeds.
template <typename Fn>
std::string errorOf(Fn fn) {
  // Only the JSON library's own exceptions are turned into text. An exception of another type
  // passes through and fails the test that made the call.
  try {
    fn();
  } catch (const Json::exception& e) {
    return e.what();
  }
  return "";
}

// Copies the characters one by one into unsigned bytes, so "\xff" becomes 255 even where char is
// signed.
std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(LanePosJson, NonObjectsGiveTheDefaultsAndMissingKeysTheirDefaults) {
  // The extra parentheses around LanePos{...} are needed: without them the preprocessor would
  // split the braces at their commas into separate macro arguments.
  EXPECT_EQ(lanePosFromJson(Json(5)), (LanePos{0, -1, 0.0f, 0.0f}));
  EXPECT_EQ(lanePosFromJson(Json()), (LanePos{0, -1, 0.0f, 0.0f}));
  EXPECT_EQ(lanePosFromJson(Json::parse(R"({"road": 7})")), (LanePos{7, -1, 0.0f, 0.0f}));
  // The lane is an integer, so 2.9 is cut to 2, while "s" is a float and takes true as 1.
  EXPECT_EQ(lanePosFromJson(Json::parse(R"({"road": 7, "lane": 2.9, "s": true, "lateral": -1})")),
            (LanePos{7, 2, 1.0f, -1.0f}));
  // A default stands in for a missing key only. A key that is present with the wrong kind of value
  // fails.
  EXPECT_EQ(errorOf([] { lanePosFromJson(Json::parse(R"({"s": "x"})")); }),
            "[json.exception.type_error.302] type must be number, but is string");
}

TEST(LanePosJson, WritesAllFourKeysAndReadsBack) {
  const LanePos p{12, 3, 3.7f, -0.25f};
  const Json j = lanePosToJson(p);
  // A float is widened to double before it is written, so 3.7f shows the digits of its nearest
  // float, 3.700000047683716. -0.25 is exact in binary and stays short.
  EXPECT_EQ(j.dump(), R"({"lane":3,"lateral":-0.25,"road":12,"s":3.700000047683716})");
  EXPECT_EQ(lanePosFromJson(j), p);
}

TEST(Vec3Json, ReadsThreeNumbersAndNamesTheMissingIndex) {
  // The fourth number is ignored; at least three are needed, but more do no harm.
  const vec3 p = vec3FromJson(Json::parse("[1, 2, 3, 4]"), "pos");
  EXPECT_EQ(p, vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(errorOf([] { vec3FromJson(Json::parse("[1, 2]"), "pos"); }),
            "[json.exception.out_of_range.401] array index 2 is out of range");
  EXPECT_EQ(errorOf([] { vec3FromJson(Json(), "pos"); }),
            "[json.exception.type_error.304] cannot use at() with null");
  // 1e39 fits a double but not a float, whose largest value is about 3.4e38. The key in the
  // message is the second argument, so callers must pass the name a user would look for.
  EXPECT_EQ(errorOf([] { vec3FromJson(Json::parse("[1e39, 0, 0]"), "ctrl"); }),
            "[json.exception.out_of_range.406] number overflow reading \"ctrl\": 1e+39");
  EXPECT_EQ(vec3ToJson(vec3(0.1f, 24.0f, -2.0f)).dump(), "[0.10000000149011612,24.0,-2.0]");
}

TEST(JsonNumbers, ConvertLikeTheFieldAndFailOnOtherKinds) {
  // Booleans count as 0 and 1, fractions are cut toward zero.
  EXPECT_EQ(jsonI32(Json(true)), 1);
  EXPECT_EQ(jsonI32(Json(-2.9)), -2);
  EXPECT_EQ(jsonU32(Json(7.99)), 7u);
  EXPECT_EQ(jsonF32(Json(false), "k"), 0.0f);
  EXPECT_EQ(jsonF32(Json(3), "k"), 3.0f);
  // Out of range values saturate instead of wrapping or invoking undefined casts.
  EXPECT_EQ(jsonI32(Json(1e20)), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(jsonI32(Json(-1e20)), std::numeric_limits<int32_t>::min());
  // The low 32 bits of 2^40 are all 0, so a plain cast would give 0 here and the test would
  // notice.
  EXPECT_EQ(jsonI32(Json(uint64_t{1} << 40)), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(jsonU32(Json(-1)), 0u);
  EXPECT_EQ(jsonU32(Json(-1.5)), 0u);
  EXPECT_EQ(jsonU32(Json(int64_t{1} << 40)), std::numeric_limits<uint32_t>::max());
  // Beyond the float range a value cannot be kept: the read fails, naming the key.
  EXPECT_TRUE(std::isinf(jsonToFloat(Json(1e300))));
  EXPECT_EQ(errorOf([] { jsonF32(Json(-1e39), "width"); }),
            "[json.exception.out_of_range.406] number overflow reading \"width\": -1e+39");
  EXPECT_EQ(jsonF32(Json(3.4e38), "width"), 3.4e38f);
  // JSON text has no way to write infinity, so this value is built in code.
  EXPECT_EQ(errorOf([] { jsonF64(Json(std::numeric_limits<double>::infinity()), "lat"); }),
            "[json.exception.out_of_range.406] number overflow reading \"lat\": inf");
  // Null, which older saves wrote for NaN, reads as the fallback; anything else
  // of the wrong kind fails.
  EXPECT_EQ(jsonF32(Json(), "k", 4.0f), 4.0f);
  EXPECT_EQ(jsonF64(Json(), "k", 4.0), 4.0);
  // Without a fallback argument null is an error, unlike in the two reads above.
  EXPECT_EQ(errorOf([] { jsonI32(Json()); }),
            "[json.exception.type_error.302] type must be number, but is null");
  EXPECT_EQ(errorOf([] { jsonF32(Json("1"), "k"); }),
            "[json.exception.type_error.302] type must be number, but is string");
  // The conversion goes one way: jsonI32() takes true as 1, but jsonBool() does not take 1 as
  // true.
  EXPECT_EQ(errorOf([] { jsonBool(Json(1)); }),
            "[json.exception.type_error.302] type must be boolean, but is number");
  EXPECT_EQ(errorOf([] { jsonString(Json(false)); }),
            "[json.exception.type_error.302] type must be string, but is boolean");
  // Double precision takes numbers only.
  EXPECT_EQ(errorOf([] { jsonF64(Json(true), "k"); }),
            "[json.exception.type_error.302] type must be number, but is boolean");
}

TEST(JsonKeys, DefaultsRequiredKeysAndLists) {
  const Json obj = Json::parse(R"({"a": 2, "list": [1, 2], "none": null, "bad": {}})");
  EXPECT_EQ(readI32(obj, "a", 9), 2);
  EXPECT_EQ(readI32(obj, "missing", 9), 9);
  // The stored 2 is above the upper limit 1 and is pulled down to it.
  EXPECT_EQ(readClamped(obj, "a", 0, 0, 1), 1);
  EXPECT_EQ(jsonList(obj, "list").size(), 2u);
  EXPECT_TRUE(jsonList(obj, "missing").empty());
  EXPECT_TRUE(jsonList(obj, "none").empty());
  EXPECT_EQ(errorOf([&] { jsonList(obj, "bad"); }),
            "[json.exception.type_error.302] type must be array, but is object");
  // Called with true, jsonArray() refuses the same null that jsonList() reads as an empty list.
  EXPECT_EQ(errorOf([&] { jsonArray(obj["none"], true); }),
            "[json.exception.type_error.302] type must be array, but is null");
  // A missing required key shows up as null, so the message comes from the conversion to a number
  // and does not name the key.
  EXPECT_EQ(errorOf([&] { jsonU32(jsonRequired(obj, "id")); }),
            "[json.exception.type_error.302] type must be number, but is null");
  EXPECT_EQ(errorOf([] { readI32(Json::array(), "a", 0); }),
            "[json.exception.type_error.306] cannot use value() with array");
}

TEST(Base64, EncodesWithPadding) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      // The test vectors of RFC 4648.
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abcd", "YWJjZA=="},
      {"\xff\xfe\xfd", "//79"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> in = bytes(c.in);
    EXPECT_EQ(base64Encode(in.data(), in.size()), c.out) << c.in;
    EXPECT_EQ(base64Decode(c.out), in) << c.out;
    // Broken into lines and without its "=" padding the text decodes the same.
    std::string loose;
    for (char ch : c.out) {
      if (ch == '=') continue;
      if (loose.size() % 5 == 3) loose += "\r\n";
      // For "Zm9vYmFy" this builds "Zm9\r\nvYm\r\nFy": the two break characters count in the size,
      // so a break comes after each third letter and falls inside the groups of four that Base64
      // decodes.
      loose += ch;
    }
    EXPECT_EQ(base64Decode(loose), in) << loose;
  }
}

TEST(Base64, DecodingSkipsEverythingOutsideTheAlphabet) {
  const std::vector<uint8_t> want = bytes("terrain samples!");
  const std::string text = base64Encode(want.data(), want.size());
  // Pins the text from which the broken and cut inputs below are made. 16 bytes are five groups of
  // three and one byte over, hence the "==".
  ASSERT_EQ(text, "dGVycmFpbiBzYW1wbGVzIQ==");
  EXPECT_EQ(base64Decode("dGVycmFp\nbiBzYW1w\r\nbGVzIQ"), want);  // broken lines, no padding
  EXPECT_EQ(base64Decode("dGVy=cmFpbiBz YW1wbGVzIQ=="), want);    // "=" and space in the middle
  // A cut text gives fewer bytes; leftover bits are dropped.
  EXPECT_EQ(base64Decode("dGVycmFpbi"), bytes("terrain"));
  // One character carries 6 bits, too few for a byte. The ten characters above carry 60 bits:
  // seven bytes, with 4 bits dropped.
  EXPECT_TRUE(base64Decode("Y").empty());
}
