/*
 * Tests buildSignalTemplate, which makes a signal program of groups, stages and detectors for a
 * node from a template index and a green time in seconds, and the lookups of the templates' names
 * and texts. Most tests build a program for the four-arm junction, or for one with an arm changed
 * or removed, and compare its groups, stages and times. The program is returned, not stored, so a
 * test that wants checkSignalProgram to see it must first put it on the node.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scenario/signal_program.h"
#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

// Group names in list order, which is also the order of the states within each stage.
std::vector<std::string> groupNames(const SignalProgram& p) {
  std::vector<std::string> out;
  for (const SignalGroup& g : p.groups) out.push_back(g.name);
  return out;
}

std::vector<std::string> stageNames(const SignalProgram& p) {
  std::vector<std::string> out;
  for (const SignalStage& s : p.stages) out.push_back(s.name);
  return out;
}

// The lists are compared with ==, so the expected seconds have to match exactly, without the
// tolerance of EXPECT_FLOAT_EQ.
std::vector<float> durations(const SignalProgram& p) {
  std::vector<float> out;
  for (const SignalStage& s : p.stages) out.push_back(s.duration);
  return out;
}

// The four-arm junction whose south road is one-way away from the node.
JunctionMap leavingSouth() {
  JunctionMap m = fourArmJunction(ControlSignals);
  m.net.findRoad(m.south)->profile = scenarioPreset("One-way 2-lane");
  m.build();
  return m;
}

// A T whose stem (south) only leaves the junction.
JunctionMap leavingStem() {
  JunctionMap m = leavingSouth();
  // With north gone, south is alone on its axis, and that axis has no approach left.
  m.net.removeRoad(m.north, true);
  m.build();
  return m;
}

}  // namespace

TEST(SignalTemplates, NamesAndDescriptions) {
  const char* names[] = {"Two phases (axis by axis)", "Two phases + pedestrian phase",
                         "Protected left turns", "One approach at a time", "Actuated side road"};
  for (int32_t i = 0; i < kSignalTemplateCount; ++i) {
    EXPECT_STREQ(signalTemplateName(i), names[i]);
    EXPECT_NE(std::string(signalTemplateText(i)), "");
  }
  EXPECT_STREQ(signalTemplateText(4),
               "The main axis rests in green; the side road gets green only when a stop-line "
               "detector calls it (min 6 s, max 30 s, extended 3 s per vehicle).");
  // Valid indices run from 0 to 4, so 5 is the first one past the end. Such an index gives a
  // placeholder name and an empty text, not a failure.
  for (int32_t i : {-1, 5, 7}) {
    EXPECT_STREQ(signalTemplateName(i), "?");
    EXPECT_STREQ(signalTemplateText(i), "");
  }
}

TEST(SignalTemplates, AxisByAxisAtTheFourArmJunction) {
  const JunctionMap m = fourArmJunction(ControlSignals);
  const SignalProgram p = buildSignalTemplate(m.net, m.cache, m.node, 0, 25.0f);
  EXPECT_TRUE(p.enabled);
  EXPECT_EQ(groupNames(p), (std::vector<std::string>{"West/East", "North/South"}));
  EXPECT_EQ(p.groups[0].roads, (std::vector<uint32_t>{m.west, m.east}));
  EXPECT_EQ(p.groups[1].roads, (std::vector<uint32_t>{m.north, m.south}));
  EXPECT_EQ(p.groups[1].turns, 0);
  EXPECT_EQ(stageNames(p),
            (std::vector<std::string>{"West/East green", "West/East amber", "All red",
                                      "North/South green", "North/South amber", "All red"}));
  EXPECT_EQ(durations(p), (std::vector<float>{25.0f, 3.0f, 2.0f, 25.0f, 3.0f, 2.0f}));
  // Two axes of 25 + 3 + 2 s make 60 s.
  EXPECT_FLOAT_EQ(p.cycleLength(), 60.0f);
  EXPECT_EQ(p.stages[3].states, (std::vector<int32_t>{SignalRed, SignalGreen}));
}

TEST(SignalTemplates, WalkPhase) {
  const JunctionMap m = fourArmJunction(ControlSignals);
  const SignalProgram p = buildSignalTemplate(m.net, m.cache, m.node, 1, 25.0f);
  EXPECT_EQ(groupNames(p),
            (std::vector<std::string>{"West/East", "North/South", "Crossings West/East",
                                      "Crossings North/South"}));
  EXPECT_EQ(p.groups[2].kind, 1);
  EXPECT_EQ(p.groups[3].roads, (std::vector<uint32_t>{m.north, m.south}));
  ASSERT_EQ(p.stageCount(), 9);
  EXPECT_EQ(p.stages[6].name, "Walk green");
  // The 12 m streets take 10 s to cross at 1.2 m/s.
  const std::vector<float> seconds = durations(p);
  // The first six stages belong to the two vehicle axes; the last three are the walk green, its
  // amber and the closing all red.
  EXPECT_EQ(std::vector<float>(seconds.begin() + 6, seconds.end()),
            (std::vector<float>{8.0f, 10.0f, 2.0f}));
  EXPECT_EQ(p.stages[7].states,
            (std::vector<int32_t>{SignalRed, SignalRed, SignalAmber, SignalAmber}));

  // Narrow streets still get the amber of 8 m.
  JunctionMap narrow = fourArmJunction(ControlSignals);
  // Scaling each lane by 7/12 turns the 12 m streets into 7 m ones, below the 8 m that the amber
  // is reckoned for at least.
  for (Road& r : narrow.net.roads)
    for (ProfileLane& lane : r.profile.lanes) lane.width = lane.width * 7.0f / 12.0f;
  narrow.build();
  const SignalProgram q = buildSignalTemplate(narrow.net, narrow.cache, narrow.node, 1, 25.0f);
  // 8 m at 1.2 m/s take 6.67 s, and the amber is the next whole second, 7 s. The street's own 7 m
  // would take only 5.83 s.
  EXPECT_FLOAT_EQ(q.stages[7].duration, 7.0f);
}

TEST(SignalTemplates, ProtectedLeftTurns) {
  const JunctionMap m = fourArmJunction(ControlSignals);
  const SignalProgram p = buildSignalTemplate(m.net, m.cache, m.node, 2, 25.0f);
  EXPECT_EQ(groupNames(p),
            (std::vector<std::string>{"West/East left", "West/East straight/right",
                                      "North/South left", "North/South straight/right"}));
  EXPECT_EQ(p.groups[2].turns, 9);
  EXPECT_EQ(p.groups[3].turns, 6);
  EXPECT_EQ(stageNames(p).size(), 12u);
  EXPECT_EQ(p.stages[0].name, "West/East left green");
  const std::vector<float> seconds = durations(p);
  // The left turn's green is 45 % of the one asked for, 0.45 * 25 = 11.25 s, and its all red is 1
  // s where the straight group has 2 s.
  EXPECT_EQ(std::vector<float>(seconds.begin(), seconds.begin() + 6),
            (std::vector<float>{11.25f, 3.0f, 1.0f, 25.0f, 3.0f, 2.0f}));
  const SignalProgram shortGreen = buildSignalTemplate(m.net, m.cache, m.node, 2, 10.0f);
  // 45 % of 10 s would be 4.5 s, so the left turn's green is held at 8 s, while the straight green
  // follows the request down to 10 s.
  EXPECT_FLOAT_EQ(shortGreen.stages[0].duration, 8.0f);
  EXPECT_FLOAT_EQ(shortGreen.stages[3].duration, 10.0f);
}

TEST(SignalTemplates, ActuatedSideRoad) {
  const JunctionMap m = fourArmJunction(ControlSignals);
  const SignalProgram p = buildSignalTemplate(m.net, m.cache, m.node, 4, 25.0f);
  ASSERT_EQ(p.stageCount(), 6);
  // The main green is at least 30 s although 25 s were asked for; a longer request, such as the 40
  // s at the end of this test, is taken as it is.
  EXPECT_FLOAT_EQ(p.stages[0].duration, 30.0f);
  EXPECT_FALSE(p.stages[0].actuated);
  const SignalStage& side = p.stages[3];
  EXPECT_TRUE(side.actuated);
  EXPECT_FLOAT_EQ(side.minGreen, 6.0f);
  EXPECT_FLOAT_EQ(side.maxGreen, 30.0f);
  EXPECT_FLOAT_EQ(side.gap, 3.0f);
  EXPECT_FLOAT_EQ(side.duration, 15.0f);
  // These are indices into the program's detectors, not lane numbers or road ids.
  EXPECT_EQ(side.detectors, (std::vector<int32_t>{0, 1}));
  EXPECT_FALSE(p.stages[4].actuated);
  ASSERT_EQ(p.detectorCount(), 2);
  const SignalDetector& north = p.detectors[0];
  EXPECT_EQ(north.name, "North lane 3");
  EXPECT_EQ(north.road, m.north);
  // Lanes count from 0 here but from 1 in the detector's name, so "North lane 3" is lane 2.
  EXPECT_EQ(north.lane, 2);
  EXPECT_FLOAT_EQ(north.distance, 6.0f);
  EXPECT_FLOAT_EQ(north.length, 6.0f);
  EXPECT_FALSE(north.button);
  EXPECT_EQ(p.detectors[1].name, "South lane 2");
  EXPECT_EQ(p.detectors[1].road, m.south);
  EXPECT_EQ(p.detectors[1].lane, 1);
  EXPECT_FLOAT_EQ(buildSignalTemplate(m.net, m.cache, m.node, 4, 40.0f).stages[0].duration, 40.0f);
}

TEST(SignalTemplates, EveryTemplatePassesTheChecksAtTheFourArmJunction) {
  for (int32_t t = 0; t < kSignalTemplateCount; ++t) {
    JunctionMap m = fourArmJunction(ControlSignals);
    // The check takes no program and reads the node's own, so the template has to be stored there
    // first. A fresh map for each template keeps one program from reaching the next.
    m.net.findNode(m.node)->program = buildSignalTemplate(m.net, m.cache, m.node, t, 25.0f);
    std::vector<std::string> problems;
    for (const SignalProblem& p : checkSignalProgram(m.net, m.cache, m.node))
      problems.push_back(p.message);
    EXPECT_TRUE(problems.empty()) << signalTemplateName(t) << "\n"
                                  << ::testing::PrintToString(problems);
  }
}

TEST(SignalTemplates, OneApproachAtATimeAtATee) {
  JunctionMap m = fourArmJunction(ControlSignals);
  m.net.removeRoad(m.north, true);
  m.build();
  const SignalProgram p = buildSignalTemplate(m.net, m.cache, m.node, 3, 25.0f);
  EXPECT_EQ(groupNames(p), (std::vector<std::string>{"West", "East", "South"}));
  EXPECT_EQ(p.groups[2].roads, (std::vector<uint32_t>{m.south}));
  // Three approaches with green, amber and all red each make nine stages, so south's green, the
  // third group's first stage, is at index 6.
  EXPECT_EQ(p.stageCount(), 9);
  EXPECT_EQ(p.stages[6].name, "South green");
}

TEST(SignalTemplates, AnArmThatOnlyLeaves) {
  const JunctionMap m = leavingSouth();
  for (int32_t t = 0; t < kSignalTemplateCount; ++t) {
    const SignalProgram p = buildSignalTemplate(m.net, m.cache, m.node, t, 25.0f);
    for (const SignalGroup& g : p.groups) {
      // Crossing groups are passed over because walkers still cross a road that only leads away;
      // the walk template below lists south for that reason.
      if (g.kind != 0) continue;
      EXPECT_EQ(std::count(g.roads.begin(), g.roads.end(), m.south), 0)
          << signalTemplateName(t) << ": " << g.name;
    }
  }
  EXPECT_EQ(buildSignalTemplate(m.net, m.cache, m.node, 3, 25.0f).groups.size(), 3u);
  const SignalProgram walk = buildSignalTemplate(m.net, m.cache, m.node, 1, 25.0f);
  EXPECT_EQ(walk.groups[3].roads, (std::vector<uint32_t>{m.north, m.south}));
  const SignalProgram actuated = buildSignalTemplate(m.net, m.cache, m.node, 4, 25.0f);
  // South brings no vehicles to the stop line, so north's detector is the only one.
  ASSERT_EQ(actuated.detectorCount(), 1);
  EXPECT_EQ(actuated.detectors[0].road, m.north);

  // An axis of nothing but such an arm keeps its group, without roads.
  JunctionMap tee = leavingStem();
  SignalProgram p = buildSignalTemplate(tee.net, tee.cache, tee.node, 0, 25.0f);
  EXPECT_EQ(groupNames(p), (std::vector<std::string>{"West/East", "South"}));
  EXPECT_TRUE(p.groups[1].roads.empty());
  // The group without roads still has its three stages, so the cycle keeps the shape it has with
  // two working axes.
  EXPECT_EQ(p.stageCount(), 6);
  tee.net.findNode(tee.node)->program = p;
  bool reported = false;
  // Only this message is looked for; other problems reported for the tee do not matter here.
  for (const SignalProblem& problem : checkSignalProgram(tee.net, tee.cache, tee.node))
    if (problem.message == "\"South\" controls no approach.") reported = true;
  EXPECT_TRUE(reported);
}

TEST(SignalTemplates, OffsetCarriesOverAndOtherIndicesBuildNothing) {
  JunctionMap m = fourArmJunction(ControlSignals);
  // The new program takes its offset from the one already on the node, even when the index builds
  // no groups or stages.
  m.net.findNode(m.node)->program.offset = 12.5f;
  EXPECT_FLOAT_EQ(buildSignalTemplate(m.net, m.cache, m.node, 0, 25.0f).offset, 12.5f);
  for (int32_t t : {-1, 5, 7}) {
    const SignalProgram p = buildSignalTemplate(m.net, m.cache, m.node, t, 25.0f);
    EXPECT_TRUE(p.enabled);
    EXPECT_TRUE(p.groups.empty());
    EXPECT_TRUE(p.stages.empty());
    EXPECT_FLOAT_EQ(p.offset, 12.5f);
  }
  // No node has the id 999, so there is no earlier program to take an offset from and it stays 0.
  const SignalProgram missing = buildSignalTemplate(m.net, m.cache, 999, 0, 25.0f);
  EXPECT_FLOAT_EQ(missing.offset, 0.0f);
  EXPECT_TRUE(missing.groups.empty());
}
