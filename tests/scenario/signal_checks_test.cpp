/*
 * Checks the problems that checkSignalProgram reports for a junction's signal program, by exact
 * text, severity and the stage and group indices they carry. Most tests pass a callback to
 * programmed, which fills in a program on the four-arm junction and enables it, then hand the
 * result to reviewed. Many start from axisProgram, a program that yields no problems, and spoil
 * one thing in it. Stage and group indices follow the order in which the callback adds them, so
 * reordering those calls changes the expected numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scenario/signal_program.h"
#include "support/left_hand_maps.h"
#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

std::vector<std::string> texts(const std::vector<SignalProblem>& problems) {
  std::vector<std::string> out;
  // The prefix makes severity part of the comparison, so an error downgraded to a warning fails
  // the test even when its wording stays the same.
  for (const SignalProblem& p : problems) out.push_back((p.error ? "E " : "W ") + p.message);
  return out;
}

int32_t countOf(const std::vector<SignalProblem>& problems, const std::string& text) {
  // Matches the whole message but ignores severity, which callers check separately where it
  // matters.
  return int32_t(std::count_if(problems.begin(), problems.end(),
                               [&](const SignalProblem& p) { return p.message == text; }));
}

std::vector<SignalProblem> reviewed(const JunctionMap& m) {
  return checkSignalProgram(m.net, m.cache, m.node);
}

// The four-arm junction (west, east, north, south) with the program the
// callback builds, enabled.
template <typename Build>
JunctionMap programmed(Build build) {
  JunctionMap m = fourArmJunction(ControlSignals);
  SignalProgram p;
  // The callback gets the junction for its road ids, which differ from the arm indices. Enabling
  // comes after it, so a callback that replaces the whole program still ends up with an enabled
  // one.
  build(m, p);
  p.enabled = true;
  m.net.findNode(m.node)->program = p;
  return m;
}

// West/East and North/South, each green, amber 3 s and all red 2 s.
void axisProgram(const JunctionMap& m, SignalProgram& p, float green = 25.0f) {
  const int32_t ew = p.addGroup("EW", 0, {m.west, m.east}, 0);
  const int32_t ns = p.addGroup("NS", 0, {m.north, m.south}, 0);
  // Each sequence appends three stages, green, amber and all red, so EW takes stages 0 to 2 and NS
  // 3 to 5. With the default green the cycle is 2 * (25 + 3 + 2) = 60 s. The turn mask 0 in the
  // groups above covers every turn the approaches make.
  p.addGreenSequence("EW", green, {ew}, 3.0f, 2.0f);
  p.addGreenSequence("NS", green, {ns}, 3.0f, 2.0f);
}

}  // namespace

TEST(SignalChecks, NothingOrOnlyTheEmptyProgramToReview) {
  const JunctionMap off = fourArmJunction(ControlSignals, false);
  EXPECT_TRUE(reviewed(off).empty());
  const JunctionMap on = fourArmJunction(ControlSignals, true);
  // No node has the id 999, and an unknown node gives an empty list instead of a failure.
  EXPECT_TRUE(checkSignalProgram(on.net, on.cache, 999).empty());

  const std::vector<std::string> empty = {"E The program has no signal groups or no stages."};
  const JunctionMap noStages = programmed([](const JunctionMap& m, SignalProgram& p) {
    p.addGroup("EW", 0, {m.west, m.east}, 0);
  });
  EXPECT_EQ(texts(reviewed(noStages)), empty);
  // The stage of 400 s would be far too long for a cycle, but without groups the review stops at
  // the first message and reports nothing more.
  const JunctionMap noGroups = programmed(
      [](const JunctionMap&, SignalProgram& p) { p.addStage("Alone", 400.0f, {}, SignalGreen); });
  EXPECT_EQ(texts(reviewed(noGroups)), empty);
}

TEST(SignalChecks, GreenStraightToRed) {
  // The program that comes with the junction has one green stage per axis and nothing between
  // them. Stages are compared cyclically, so the last one, NS, is also checked against the first,
  // EW.
  const std::vector<SignalProblem> problems = reviewed(fourArmJunction(ControlSignals, true));
  EXPECT_EQ(texts(problems),
            (std::vector<std::string>{
                "E EW goes from green straight to red (\"EW\" to \"NS\") with no amber.",
                "E NS goes from green straight to red (\"NS\" to \"EW\") with no amber."}));
  ASSERT_EQ(problems.size(), 2u);
  // The stage is the one that shows green before the change, here the second, and other stays -1
  // because a single group is involved.
  EXPECT_EQ(problems[1].stage, 1);
  EXPECT_EQ(problems[1].group, 1);
  EXPECT_EQ(problems[1].other, -1);

  // One stage has no next stage to change to; with amber between, all is well.
  const JunctionMap single = programmed([](const JunctionMap& m, SignalProgram& p) {
    const int32_t all = p.addGroup("All", 0, {m.west, m.east, m.north, m.south}, TurnRight);
    p.addStage("Only", 30.0f, {all}, SignalGreen);
  });
  // This group holds right turns alone, so the test looks just for the text it is about and leaves
  // other findings open.
  for (const SignalProblem& p : reviewed(single))
    EXPECT_EQ(p.message.find("straight to red"), std::string::npos) << p.message;
  // The lambda is needed because axisProgram has a defaulted third parameter, which a call through
  // a function pointer could not omit.
  EXPECT_TRUE(reviewed(programmed([](const JunctionMap& m, SignalProgram& p) {
                axisProgram(m, p);
              })).empty());
}

TEST(SignalChecks, MovementsReleasedTogether) {
  struct Case {
    const char* name;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
    void (*build)(const JunctionMap&, SignalProgram&);
    std::vector<std::string> pairProblems;  // those naming two groups, in order
  };
  const Case cases[] = {
      {"one group holds both axes",
       [](const JunctionMap& m, SignalProgram& p) {
         // Each of the two straight movements of one axis crosses both of the other, giving 2 * 2
         // = 4 points. The amber stage is reported as well, since traffic still moves in it, but
         // the all-red stage is not.
         const int32_t all = p.addGroup("All", 0, {m.west, m.east, m.north, m.south}, 0);
         p.addGreenSequence("Go", 20.0f, {all}, 3.0f, 2.0f);
       },
       {"E \"Go green\": All releases crossing movements of its own (4 crossing point(s)).",
        "E \"Go amber\": All releases crossing movements of its own (4 crossing point(s))."}},
      {"both axes in one stage",
       [](const JunctionMap& m, SignalProgram& p) {
         const int32_t ew = p.addGroup("EW", 0, {m.west, m.east}, 0);
         const int32_t ns = p.addGroup("NS", 0, {m.north, m.south}, 0);
         // Into each of the four exits goes one EW movement and two NS movements, or the reverse,
         // so there are 4 * 2 = 8 merging pairs across the groups.
         p.addStage("Both", 20.0f, {ew, ns}, SignalGreen);
       },
       {"E \"Both\": EW and NS are released together but their movements cross (4 point(s)).",
        "W \"Both\": EW and NS merge into the same lane while both released (8 point(s))."}},
      // Left turns give way where they cross; they still merge.
      {"left turns against the other axis",
       [](const JunctionMap& m, SignalProgram& p) {
         const int32_t left = p.addGroup("EW left", 0, {m.west, m.east}, TurnLeft);
         const int32_t ns = p.addGroup("NS", 0, {m.north, m.south}, 0);
         // The left turn from the west joins the straight movement from the south, and the one
         // from the east joins that from the north: 2 merges.
         p.addStage("Both", 20.0f, {left, ns}, SignalGreen);
       },
       {"W \"Both\": EW left and NS merge into the same lane while both released (2 "
        "point(s))."}},
      {"movements that only diverge",
       [](const JunctionMap& m, SignalProgram& p) {
         const int32_t left = p.addGroup("W left", 0, {m.west}, TurnLeft);
         const int32_t ahead = p.addGroup("W ahead", 0, {m.west}, TurnStraight | TurnRight);
         p.addStage("West", 20.0f, {left, ahead}, SignalGreen);
       },
       {}},
  };
  for (const Case& c : cases) {
    const std::vector<SignalProblem> problems = reviewed(programmed(c.build));
    std::vector<SignalProblem> pairs;
    // Problems about a single group or none, such as a missing amber, have a negative other and
    // are set aside here.
    for (const SignalProblem& p : problems)
      if (p.other >= 0) pairs.push_back(p);
    EXPECT_EQ(texts(pairs), c.pairProblems) << c.name;
    for (const SignalProblem& p : pairs) EXPECT_GE(p.stage, 0) << c.name;
  }
  // When a group conflicts with itself, group and other are the same index. These two problems
  // also have to come first in the unfiltered list, with the amber stage second.
  const std::vector<SignalProblem> own = reviewed(programmed(cases[0].build));
  EXPECT_EQ(own[0].group, 0);
  EXPECT_EQ(own[0].other, 0);
  EXPECT_EQ(own[1].stage, 1);
}

// Where traffic keeps left the right turn is the one across the oncoming
// traffic: it gives way, and an axis still releases nothing that crosses.
TEST(SignalChecks, LeftHandTrafficTurnsRightAcrossTheOncoming) {
  const JunctionMap right =
      programmed([](const JunctionMap& m, SignalProgram& p) { axisProgram(m, p); });
  for (const MapHand& hand : kLeftHands) {
    JunctionMap left = right;
    // The converted network has to keep the road and node ids and the program, because left still
    // uses the ids copied from right. The build that follows brings the cache in line with the new
    // network.
    left.net = hand.make(right.net);
    left.build();
    for (const SignalProblem& p : reviewed(left))
      EXPECT_EQ(p.message.find("cross"), std::string::npos) << hand.name << ": " << p.message;
    // Right turns released with the other axis give way where they cross it.
    SignalProgram& program = left.net.findNode(left.node)->program;
    // Clears the axis groups and stages, so that the new groups start at index 0. This program
    // bypasses programmed and therefore has to be enabled by hand.
    program = SignalProgram();
    const int32_t turnRight = program.addGroup("EW right", 0, {left.west, left.east}, TurnRight);
    const int32_t ns = program.addGroup("NS", 0, {left.north, left.south}, 0);
    program.addStage("Both", 20.0f, {turnRight, ns}, SignalGreen);
    program.enabled = true;
    // Merging into the same lane may still be reported, so just the wording for crossing movements
    // is ruled out.
    for (const SignalProblem& p : reviewed(left))
      EXPECT_EQ(p.message.find("movements cross"), std::string::npos)
          << hand.name << ": " << p.message;
  }
}

TEST(SignalChecks, CrossingsReleasedWithTraffic) {
  struct Case {
    const char* name;
    bool vehiclesFromWest;  // else from the north
    std::string problem;
  };
  const Case cases[] = {
      {"straight from the crossed road", true,
       "E \"Cross green\": Walk walk across road 2 while its traffic goes straight through the "
       "crossing."},
      {"turning into it", false,
       "W \"Cross green\": Walk walk across road 2 while 1 turning movement(s) cross them "
       "(permissive: turning traffic must give way)."},
  };
  for (const Case& c : cases) {
    const JunctionMap m = programmed([&](const JunctionMap& j, SignalProgram& p) {
      // The walkers cross the west road. Vehicles from the west drive straight over that crossing,
      // which is an error; from the north only the right turn leaves by the west road, hence 1
      // turning movement and a warning.
      const int32_t v = p.addGroup("V", 0, {c.vehiclesFromWest ? j.west : j.north}, 0);
      const int32_t walk = p.addGroup("Walk", 1, {j.west}, 0);
      p.addGreenSequence("Cross", 20.0f, {v, walk}, 3.0f, 2.0f);
    });
    std::string expected = c.problem;
    // The table cannot know the road's id, so "road 2" is a placeholder, 6 characters long,
    // swapped for the real one. Later substr(2) drops the severity prefix, which is compared on
    // its own.
    expected.replace(expected.find("road 2"), 6, "road " + std::to_string(m.west));
    const std::vector<SignalProblem> problems = reviewed(m);
    ASSERT_EQ(countOf(problems, expected.substr(2)), 1)
        << c.name << "\n"
        << ::testing::PrintToString(texts(problems));
    for (const SignalProblem& p : problems)
      if (p.message == expected.substr(2)) {
        EXPECT_EQ(p.error, expected[0] == 'E') << c.name;
        EXPECT_EQ(p.stage, 0);
        EXPECT_EQ(p.group, 1);
      }
  }
}

TEST(SignalChecks, WalkClearanceOverATenMetreRoad) {
  const std::string warning =
      "Walk: 8 s of walk and clearance, but crossing 10.0 m at 1.2 m/s takes 9 s.";
  struct Case {
    float green;
    int32_t kind;
    int32_t warnings;
  };
  // Walk time is green plus the 3 s of amber, without the all red: 5 + 3 = 8 s falls short of 10 /
  // 1.2 = 8.33 s, shown rounded up as 9, while 6 + 3 = 9 s is enough. The same 5 s draws no
  // warning for a group of kind 2.
  for (const Case& c : {Case{5.0f, 1, 1}, Case{6.0f, 1, 0}, Case{5.0f, 2, 0}}) {
    JunctionMap m = programmed([&](const JunctionMap& j, SignalProgram& p) {
      axisProgram(j, p);
      const int32_t walk = p.addGroup("Walk", c.kind, {j.west}, 0);
      p.addGreenSequence("Walk", c.green, {walk}, 3.0f, 2.0f);
    });
    Profile& profile = m.net.findRoad(m.west)->profile;
    profile.lanes.front().width = 1.5f;  // sidewalks of 1.5 m: 10 m in all
    profile.lanes.back().width = 1.5f;
    // The width is changed after the program was set, so the junction has to be built again before
    // the review.
    m.build();
    const std::vector<SignalProblem> problems = reviewed(m);
    EXPECT_EQ(countOf(problems, warning), c.warnings) << c.green << " s, kind " << c.kind;
    for (const SignalProblem& p : problems)
      if (p.message == warning) {
        EXPECT_FALSE(p.error);
        // The walk sequence follows the six stages of the two axes, so its green is stage 6, and
        // its group comes third.
        EXPECT_EQ(p.stage, 6);
        EXPECT_EQ(p.group, 2);
      }
  }
}

TEST(SignalChecks, GroupsStagesDetectorsAndTheCycle) {
  struct Case {
    const char* name;
    void (*change)(const JunctionMap&, SignalProgram&);
    std::string problem;
    int32_t count;
  };
  const Case cases[] = {
      {"group without roads",
       [](const JunctionMap&, SignalProgram& p) { p.addGroup("Nobody", 0, {}, 0); },
       "\"Nobody\" controls no approach.", 1},
      {"group on a road elsewhere",
       [](const JunctionMap&, SignalProgram& p) { p.groups[0].roads.push_back(999); },
       "\"EW\" refers to road 999, which no longer meets this junction.", 1},
      {"group never green",
       [](const JunctionMap&, SignalProgram& p) {
         // Flashing amber does not count as green, so a group that shows nothing better is
         // reported.
         for (SignalStage& s : p.stages)
           std::replace(s.states.begin(), s.states.end(), int32_t(SignalGreen),
                        int32_t(SignalFlashingAmber));
       },
       "\"EW\" is never green.", 1},
      {"U-turns that nobody makes",
       [](const JunctionMap& m, SignalProgram& p) {
         p.addGroup("U", 0, {m.west}, TurnU);
         p.addGroup("U walk", 1, {m.west}, TurnU);
       },
       "\"U\" controls no movement (its turns are not made from its approaches).", 1},
      {"approach in no group",
       [](const JunctionMap& m, SignalProgram& p) { p.groups[0].roads = {m.west}; },
       "3 movement(s) from the East approach (road 3) belong to no signal group: they never get "
       "green.",
       1},
      {"stage of no time",
       [](const JunctionMap&, SignalProgram& p) { p.stages[2].duration = -1.0f; },
       "\"All red\" lasts no time.", 1},
      {"actuated without detectors",
       [](const JunctionMap&, SignalProgram& p) { p.stages[3].actuated = true; },
       "\"NS green\" is actuated but no detector calls it: it never runs.", 1},
      {"maximum below minimum",
       [](const JunctionMap&, SignalProgram& p) {
         // The detectors are listed so that the stage is called by something and the limits, 12 s
         // over 10 s, are what is wrong with it.
         p.stages[3].actuated = true;
         p.stages[3].minGreen = 12.0f;
         p.stages[3].maxGreen = 10.0f;
         p.stages[3].detectors = {0, 1, 2};
       },
       "\"NS green\": maximum green below the minimum.", 1},
      {"detector 7 of 3",
       [](const JunctionMap&, SignalProgram& p) {
         p.stages[3].actuated = true;
         // Valid indices are 0 to 2, so 7 and -1 each give the same message, hence a count of 2,
         // and 0 gives none.
         p.stages[3].detectors = {7, 0, -1};
       },
       "\"NS green\" refers to a detector that does not exist.", 2},
      {"detector on a removed road",
       [](const JunctionMap&, SignalProgram& p) {
         // Two detectors sit on the missing road, but the name in the message tells them apart, so
         // the expected text occurs once.
         p.detectors[1].road = 999;
         p.detectors[2].road = 999;
         p.detectors[2].name = "Gone";
       },
       "Detector \"Gone\" is on road 999, which no longer meets this junction.", 1},
      {"cycle of 150 s",
       [](const JunctionMap&, SignalProgram& p) { p.stages[0].duration += 90.0f; },
       "The cycle is 150 s; above about 120 s waits get long and queues spill back.", 0},
      {"cycle of 181 s",
       [](const JunctionMap&, SignalProgram& p) { p.stages[0].duration += 121.0f; },
       "The cycle is 181 s; above about 120 s waits get long and queues spill back.", 1},
  };
  for (const Case& c : cases) {
    const JunctionMap m = programmed([&](const JunctionMap& j, SignalProgram& p) {
      // The base comes first because the changes address it by index: groups[0] is EW, stages[2]
      // its all red and stages[3] the NS green. The cycle cases add to its 60 s: 150 s passes
      // without a warning and 181 s does not.
      axisProgram(j, p);
      p.detectors.resize(3);
      for (SignalDetector& d : p.detectors) d.road = j.north;
      c.change(j, p);
    });
    std::string expected = c.problem;
    // The brackets are part of the search, so a message about road 999 is left as it is. The 8 is
    // the length of "(road 3)".
    if (const size_t at = expected.find("(road 3)"); at != std::string::npos)
      expected.replace(at, 8, "(road " + std::to_string(m.east) + ")");
    const std::vector<SignalProblem> problems = reviewed(m);
    EXPECT_EQ(countOf(problems, expected), c.count) << c.name << "\n"
                                                    << ::testing::PrintToString(texts(problems));
    // Nothing else is wrong with the program the change started from.
    if (c.count == 0) {
      EXPECT_TRUE(problems.empty()) << c.name;
    }
  }
}

TEST(SignalChecks, NamesAreNeverFormatsAndLongMessagesAreCutWhole) {
  const std::string accented = "\xC3\xA9";  // two bytes
  std::string longName;
  // The name takes 400 bytes, more than a message can hold, and each cut at an odd byte would
  // split a character.
  for (int32_t i = 0; i < 200; ++i) longName += accented;
  const JunctionMap m = programmed([&](const JunctionMap& j, SignalProgram& p) {
    // A name holding conversion characters has to come out literally; used as a format string, %s
    // and %n would look for arguments that are not there.
    const int32_t a = p.addGroup("100% %s %n", 0, {j.west, j.east}, 0);
    const int32_t b = p.addGroup(longName, 0, {j.north, j.south}, 0);
    p.addStage("A", 20.0f, {a}, SignalGreen);
    p.addStage("B", 20.0f, {b}, SignalGreen);
  });
  const std::vector<SignalProblem> problems = reviewed(m);
  // Each group loses its green without amber once per cycle, giving one message for the ordinary
  // name and one for the long name.
  ASSERT_EQ(problems.size(), 2u) << ::testing::PrintToString(texts(problems));
  EXPECT_EQ(problems[0].message,
            "100% %s %n goes from green straight to red (\"A\" to \"B\") with no amber.");
  // 319 bytes would end inside a character: the message keeps 159 whole ones.
  EXPECT_EQ(problems[1].message, longName.substr(0, 318));
}
