/*
 * Pins down how a Profile is read from JSON and written back: defaults for missing values,
 * clamping, fitting to the lane count, sorting, and the exact compact text. Several tests parse a
 * literal through the helpers and check fields, while others build a Profile in code and send it
 * through text and back. Lists kept per lane boundary need one entry more than there are lanes,
 * which explains the counts used throughout. The tests share no state, so each can run alone.
 */
#include "files/profile_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/json_internal.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "support/profile_fixtures.h"

using namespace tarvane;

namespace {

Profile readProfile(const char* text) { return profileFromJson(Json::parse(text)); }

// Catches the library's common exception base, so wrong kinds and missing array elements both come
// back as text. A read that does not throw reaches the last return, whose value matches none of
// the expected messages, so the case fails in the comparison.
std::string profileReadError(const char* text) {
  try {
    profileFromJson(Json::parse(text));
  } catch (const Json::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(ProfileJson, CompactTextOfASimpleProfile) {
  const std::vector<Profile> presets = builtinLanePresets();
  const auto alley = std::find_if(presets.begin(), presets.end(),
                                  [](const Profile& p) { return p.name == "Alley"; });
  // Must be an ASSERT: the test has to stop here if the preset is gone, because the next check
  // dereferences the iterator.
  ASSERT_NE(alley, presets.end());
  // The text is compared whole, so it also fixes what is left out: speed, turns and the flags do
  // not appear for this lane. Marks are written even when all are zero, two of them for the one
  // lane. Keys come out in alphabetical order, not in the order they were set.
  EXPECT_EQ(profileToJsonText(*alley),
            R"({"lanes":[{"dir":0,"height":0.0,"type":"Driving","width":4.5}],"marks":[0,0],)"
            R"("name":"Alley"})");
  // A profile without lanes or marks writes its name alone.
  EXPECT_EQ(profileToJsonText(Profile{}), R"({"name":"Custom"})");
}

TEST(ProfileJson, LaneDefaultsTypesAndTurns) {
  const Profile p = readProfile(R"({"lanes": [{}, {"type": "sidewalk"}, {"type": "Centre turn"},
                                       {"turns": 257, "width": 2, "arrows": false}]})");
  ASSERT_EQ(p.lanes.size(), 4u);
  const ProfileLane& l = p.lanes[0];
  EXPECT_EQ(l.type, LaneDriving);
  EXPECT_EQ(l.width, 3.5f);
  EXPECT_EQ(l.dir, 0);
  EXPECT_EQ(l.height, 0.0f);
  EXPECT_TRUE(l.arrows && l.stopLine && l.crosswalk);
  EXPECT_FALSE(l.lightsLeft || l.lightsRight || l.treesLeft || l.treesRight);
  EXPECT_EQ(l.turns, 0);
  EXPECT_EQ(l.speed, 0.0f);
  EXPECT_EQ(p.lanes[1].type, LaneDriving);  // names match exactly or not at all
  EXPECT_EQ(p.lanes[2].type, LaneCentreTurn);
  // 257 comes back as 1, the value left after dropping 256, so a large turns value wraps and is
  // not clamped as marks are.
  EXPECT_EQ(p.lanes[3].turns, 1);
  EXPECT_EQ(p.lanes[3].width, 2.0f);
  EXPECT_FALSE(p.lanes[3].arrows);
  // Marks are fitted to the lanes even when the file has none.
  EXPECT_EQ(p.marks, std::vector<int32_t>(5, 0));
}

TEST(ProfileJson, ClampsAndFitsPerBoundaryLists) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<int32_t> marks;
    int32_t pin;
  };
  // Marks are held to 0..11 and pin to -1..lane count. With one lane, [12, -3] becomes {11, 0};
  // with four lanes, pin 99 becomes 4. Short mark lists are filled with 0, long ones are cut at
  // lanes + 1, null counts as missing, and a fractional pin loses its fraction.
  const Case cases[] = {
      {"marks clamped", R"({"lanes": [{}], "marks": [12, -3]})", {11, 0}, -1},
      {"marks filled", R"({"lanes": [{}, {}], "marks": [2]})", {2, 0, 0}, -1},
      {"marks cut", R"({"lanes": [{}], "marks": [1, 2, 3, 4]})", {1, 2}, -1},
      {"null marks", R"({"lanes": [{}], "marks": null})", {0, 0}, -1},
      {"pin high", R"({"lanes": [{}, {}, {}, {}], "pin": 99})", {0, 0, 0, 0, 0}, 4},
      {"pin low", R"({"lanes": [{}], "pin": -7})", {0, 0}, -1},
      {"pin float", R"({"lanes": [{}, {}], "pin": 1.9})", {0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    const Profile p = readProfile(c.text);
    EXPECT_EQ(p.marks, c.marks) << c.name;
    EXPECT_EQ(p.pin, c.pin) << c.name;
  }
  // A missing pin is not written back.
  EXPECT_EQ(profileToJson(readProfile(R"({"lanes": [{}]})")).count("pin"), 0u);
}

TEST(ProfileJson, EasesShapeAndSpansOfTheWrongCountAreDropped) {
  // Three lanes need four offsets.
  Profile p = readProfile(R"({"lanes": [{}, {}, {}],
                       "easeA": {"a": 5, "len": 20, "d": [0, 1, 2], "gore": 0},
                       "easeB": {"a": 1, "len": 20, "d": [0, 1, 2], "gore": 3}})");
  // A list of the wrong length switches the ease off by clearing both len and d, while a and gore
  // survive. Checking a as well shows that the ease is not reset as a whole.
  EXPECT_EQ(p.easeA.len, 0.0f);
  EXPECT_TRUE(p.easeA.d.empty());
  EXPECT_EQ(p.easeA.a, 5.0f);
  EXPECT_EQ(p.easeB.gore, 3.0f);
  const Json back = profileToJson(p);
  EXPECT_EQ(back.count("easeA"), 0u);  // only a gore keeps an ease in the file
  EXPECT_EQ(back.at("easeB").dump(), R"({"a":1.0,"d":[],"gore":3.0,"len":0.0})");
  // With both lengths at 0 no ease is active, so the empty shape list is not written; an active
  // ease would bring the key back.
  EXPECT_EQ(back.count("shape"), 0u);

  // Four lanes need five lists, so the four given here are all dropped, including the one with a
  // valid distance and offset.
  p = readProfile(R"({"lanes": [{}, {}, {}, {}], "shape": [[], [], [], [[10, 0.5, 7]]]})");
  EXPECT_TRUE(p.shape.empty());
  p = readProfile(R"({"lanes": [{}], "shape": [[[30, 1]], [[10, 0.5, 7], [5, -1], [20, 2, 1]]],
               "spans": [[[40, 50, 99], [0, 10, 2]], []]})");
  ASSERT_EQ(p.shape.size(), 2u);
  ASSERT_EQ(p.shape[1].size(), 3u);
  EXPECT_EQ(p.shape[1][0].s, 5.0f);   // sorted by s
  EXPECT_EQ(p.shape[1][1].shape, 3);  // taper shape clamped
  EXPECT_EQ(p.shape[1][2].shape, 1);
  ASSERT_EQ(p.spans[0].size(), 2u);
  EXPECT_EQ(p.spans[0][0].s0, 0.0f);
  EXPECT_EQ(p.spans[0][1].mark, 11);
  // The text shows the sorted order and the clamped taper, 7 to 3. A point given without a third
  // value is written back without one.
  EXPECT_EQ(profileToJson(p).at("shape").dump(),
            "[[[30.0,1.0]],[[5.0,-1.0],[10.0,0.5,3],[20.0,2.0,1]]]");
  EXPECT_EQ(profileToJson(p).at("spans").dump(), "[[[0.0,10.0,2],[40.0,50.0,11]],[]]");
}

TEST(ProfileJson, PointsWithEqualDistancesKeepTheirFileOrder) {
  // Enough points that an unstable sort would shuffle the ties: the same
  // file must always give the same profile and the same text.
  Json points = Json::array();
  Json spans = Json::array();
  for (int i = 0; i < 40; ++i) {
    // (39 - i) % 4 runs 3, 2, 1, 0, 3 and so on, giving ten ties at each distance. The second
    // value rises with i, so within a tie it records the file position.
    points.push_back(Json::array({(39 - i) % 4, i}));
    spans.push_back(Json::array({(39 - i) % 4, 50 + i, 1}));
  }
  // Each entry is a pair headed by a string, so the library builds an object from the braces. One
  // lane has two boundaries, hence the empty second list.
  const Json doc = {{"lanes", Json::array({Json::object()})},
                    {"shape", Json::array({points, Json::array()})},
                    {"spans", Json::array({spans, Json::array()})}};
  const Profile p = profileFromJson(doc);
  ASSERT_EQ(p.shape[0].size(), 40u);
  ASSERT_EQ(p.spans[0].size(), 40u);
  for (size_t k = 1; k < 40; ++k) {
    const WidthPoint& a = p.shape[0][k - 1];
    const WidthPoint& b = p.shape[0][k];
    // Ties must still have rising offsets, which proves that file order was kept. The values are
    // small whole numbers that a float holds exactly, so == finds the ties.
    EXPECT_TRUE(a.s < b.s || (a.s == b.s && a.offset < b.offset)) << k;
    const MarkSpan& x = p.spans[0][k - 1];
    const MarkSpan& y = p.spans[0][k];
    EXPECT_TRUE(x.s0 < y.s0 || (x.s0 == y.s0 && x.s1 < y.s1)) << k;
  }
  EXPECT_EQ(profileToJsonText(profileFromJson(profileToJson(p))), profileToJsonText(p));
}

TEST(ProfileJson, AnActiveEaseAloneWritesEmptyShapeLists) {
  Profile p;
  p.lanes = {lane(LaneDriving, 3.5f, 1), lane(LaneDriving, 3.5f, 1)};
  p.fitToLanes();
  p.easeB.len = 30.0f;
  // Two lanes need three offsets; any other count would be dropped on reading and the comparison
  // below would fail.
  p.easeB.d = {0.0f, 0.5f, 1.0f};
  EXPECT_EQ(profileToJson(p).at("shape").dump(), "[]");
  p.shape.resize(3);
  EXPECT_EQ(profileToJson(p).at("shape").dump(), "[[],[],[]]");
  const Profile back = profileFromJson(profileToJson(p));
  EXPECT_EQ(back.easeB.d, p.easeB.d);
  EXPECT_EQ(back.easeB.len, 30.0f);
  for (const auto& list : back.shape) EXPECT_TRUE(list.empty());
}

TEST(ProfileJson, WriteAndReadGiveTheSameProfile) {
  Profile p;
  p.name = "Avenue \xc3\xa9";
  p.lanes = {lane(LaneSidewalk, 2.3f, 0), lane(LaneDriving, 3.7f, -1), lane(LaneBus, 3.2f, 1)};
  p.lanes[0].height = 0.15f;
  p.lanes[0].crosswalk = false;
  p.lanes[1].lightsLeft = p.lanes[1].treesRight = true;
  p.lanes[1].speed = 50.0f;
  p.lanes[2].turns = TurnLeft | TurnStraight;
  p.lanes[2].stopLine = false;
  // Three lanes, so marks, shape, spans and the offsets of easeA all have four entries. Keep them
  // in step when changing the lanes, or reading will fit or drop them and the texts will differ.
  p.marks = {0, 9, 2, 1};
  p.offset = -0.3f;
  p.pin = 2;
  p.shape = {{}, {{10.0f, 0.5f, 1}, {20.0f, -0.25f, 0}}, {}, {}};
  p.spans = {{}, {}, {{5.0f, 15.5f, 4}}, {}};
  p.easeA = {1.5f, 12.0f, {0.0f, 0.1f, 0.2f, 0.3f}, 0.0f};
  const std::string text = profileToJsonText(p);
  // 2.3f is not exactly 2.3, and the writer prints the float widened to a double. Narrowing that
  // number again gives the same float, which the width check below relies on.
  EXPECT_NE(text.find("2.299999952316284"), std::string::npos);
  EXPECT_NE(text.find("Avenue \xc3\xa9"), std::string::npos);  // not escaped
  const Profile back = profileFromJson(Json::parse(text));
  // Equal texts alone would miss a field that is never written, since it would be absent from
  // both. The checks that follow therefore compare values with the ones set above.
  EXPECT_EQ(profileToJsonText(back), text);
  EXPECT_EQ(back.lanes[0].width, 2.3f);
  EXPECT_EQ(back.lanes[2].turns, TurnLeft | TurnStraight);
  EXPECT_EQ(back.easeA.d, p.easeA.d);
  EXPECT_EQ(back.shape[1][0].shape, 1);
  EXPECT_EQ(back.spans[2][0].s1, 15.5f);
  EXPECT_EQ(back.pin, 2);
}

TEST(ProfileJson, WrongKindsFailWithTheLibrarysMessage) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each text is valid JSON, so the error comes from reading the profile, not from parsing. A
  // point needs at least two values and a span three, hence the missing index 1 and index 2. Null
  // is refused for name and for an ease's d, though it is accepted for marks.
  const Case cases[] = {
      {R"({"lanes": [{"width": "wide"}]})",
       "[json.exception.type_error.302] type must be number, but is string"},
      {R"({"lanes": [{"type": 3}]})",
       "[json.exception.type_error.302] type must be string, but is number"},
      {R"({"lanes": [{"arrows": 1}]})",
       "[json.exception.type_error.302] type must be boolean, but is number"},
      {R"({"lanes": [5]})", "[json.exception.type_error.306] cannot use value() with number"},
      {R"({"lanes": [{}], "easeA": {"d": null}})",
       "[json.exception.type_error.302] type must be array, but is null"},
      {R"({"lanes": [{}], "easeA": 2})",
       "[json.exception.type_error.306] cannot use value() with number"},
      {R"({"name": null})", "[json.exception.type_error.302] type must be string, but is null"},
      {R"({"shape": [[3]]})", "[json.exception.type_error.304] cannot use at() with number"},
      {R"({"shape": [[[3]]]})", "[json.exception.out_of_range.401] array index 1 is out of range"},
      {R"({"spans": [[[3, 4]]]})",
       "[json.exception.out_of_range.401] array index 2 is out of range"},
      {"[]", "[json.exception.type_error.306] cannot use value() with array"},
  };
  // The whole message is compared, including the library's error number, so wrapping or rewording
  // these exceptions breaks the test.
  for (const Case& c : cases) EXPECT_EQ(profileReadError(c.text), c.error) << c.text;
}
