/*
 * Tests the data rules of a signal program and the preview that plays it. Helper functions build
 * small programs; the first tests read group states, clearance stages, cycle times and road
 * coverage straight from them. The later tests reset a SignalPreview on a program and then advance
 * it in steps. Stage, elapsed time, clock and calls live in the preview, so it can fall out of
 * step with a program that is edited during play, which the last test checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/enums.h"
#include "model/network.h"
#include "model/signal_preview.h"

using namespace tarvane;

namespace {

// NaN compares false with everything, so a plain test such as x < 0 lets it through.
constexpr float kNoNumber = std::numeric_limits<float>::quiet_NaN();

// One vehicle group per entry of `greens`; stage i is green for group greens[i]
// (-1: every group Red) and lasts durations[i].
SignalProgram fixedProgram(const std::vector<float>& durations, const std::vector<int32_t>& greens,
                           int32_t groupCount) {
  // Groups go in before the stages, because addStage leaves out group indices that do not exist
  // yet. greens needs at least as many entries as durations.
  SignalProgram p;
  for (int32_t g = 0; g < groupCount; ++g) p.addGroup("G" + std::to_string(g), 0, {}, 0);
  for (size_t i = 0; i < durations.size(); ++i) {
    std::vector<int32_t> on;
    if (greens[i] >= 0) on.push_back(greens[i]);
    p.addStage("S" + std::to_string(i), durations[i], on, SignalGreen);
  }
  return p;
}

// Two axes: green 30, amber 3, all red 2, then green 20, amber 3, all red 2.
SignalProgram twoAxes(float offset) {
  // Stages 0 to 5 start at 0, 30, 33, 35, 55 and 58 s in a cycle of 60 s; the tests below count on
  // these times.
  SignalProgram p;
  const int32_t a = p.addGroup("A", 0, {}, 0);
  const int32_t b = p.addGroup("B", 0, {}, 0);
  p.addGreenSequence("A", 30.0f, {a}, 3.0f, 2.0f);
  p.addGreenSequence("B", 20.0f, {b}, 3.0f, 2.0f);
  p.offset = offset;
  return p;
}

// Runs the preview in steps of `step` seconds up to `seconds`, the detector
// occupied during the steps that start at the given times; the stages
// entered, in order.
std::vector<int32_t> run(const SignalProgram& p, SignalPreview& preview, double seconds,
                         double step = 1.0, const std::vector<double>& detections = {}) {
  std::vector<int32_t> entered;
  // t starts at 0 in each call, so detection times count from the start of this run, not from
  // preview.clock. The 1e-9 keeps rounding in t from adding a step.
  for (double t = 0.0; t < seconds - 1e-9; t += step) {
    bool occupied = false;
    for (double d : detections)
      if (std::abs(d - t) < 1e-9) occupied = true;
    const int32_t before = preview.stage;
    // All detectors get the same value. The stage is compared once per step, so a step that
    // crosses several stages records just the last.
    preview.advance(p, step, std::vector<bool>(size_t(p.detectorCount()), occupied));
    if (preview.stage != before) entered.push_back(preview.stage);
  }
  return entered;
}

}  // namespace

TEST(SignalProgramModel, AGroupAddsOneRedStateToEveryStage) {
  SignalProgram p = fixedProgram({10.0f, 10.0f, 10.0f}, {0, 1, -1}, 2);
  // A file may bring a state list that is short or long.
  p.stages[1].states = {SignalAmber};
  p.stages[2].states = {SignalGreen, SignalGreen, SignalGreen};
  // Lists are brought to the two existing groups before Red is added: {Amber} becomes {Amber, Red,
  // Red}, and the third Green is dropped, so the new group does not inherit it.
  EXPECT_EQ(p.addGroup("Walk", 1, {7, 8}, 0), 2);
  const std::vector<std::vector<int32_t>> expected = {{SignalGreen, SignalRed, SignalRed},
                                                      {SignalAmber, SignalRed, SignalRed},
                                                      {SignalGreen, SignalGreen, SignalRed}};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(p.stages[i].states, expected[i]) << "stage " << i;
  EXPECT_EQ(p.groups[2].roads, (std::vector<uint32_t>{7, 8}));
  EXPECT_EQ(p.groups[2].kind, 1);
}

TEST(SignalProgramModel, StatesMissingFromAListReadRed) {
  SignalProgram p;
  p.addGroup("A", 0, {}, 0);
  // Group indices outside the list are not written.
  const SignalStage& s = p.addStage("S", 12.0f, {0, 1, -1}, SignalGreen);
  EXPECT_EQ(s.states, (std::vector<int32_t>{SignalGreen}));
  EXPECT_FALSE(s.actuated);
  EXPECT_FLOAT_EQ(s.minGreen, 5.0f);
  EXPECT_FLOAT_EQ(s.maxGreen, 40.0f);
  EXPECT_FLOAT_EQ(s.gap, 3.0f);
  p.addGroup("B", 0, {}, 0);
  // Takes away the entry that addGroup made for B, so index 1 is a real group with no stored
  // state.
  p.stages[0].states.resize(1);
  EXPECT_EQ(stageState(p.stages[0], 1), SignalRed);
  EXPECT_EQ(stageState(p.stages[0], -1), SignalRed);
  SignalPreview preview;
  preview.reset(p);
  EXPECT_EQ(preview.groupState(p, 0), SignalGreen);
  EXPECT_EQ(preview.groupState(p, 1), SignalRed);
  EXPECT_EQ(preview.groupState(p, -1), SignalRed);
  // A stage index past the list differs from a missing state: the group reads Off, not Red.
  preview.stage = 1;
  EXPECT_EQ(preview.groupState(p, 0), SignalOff);
}

TEST(SignalProgramModel, GreenSequences) {
  struct Case {
    float amber, allRed;
    std::vector<std::string> names;
    std::vector<int32_t> statesOfX;
  };
  // A clearance stage needs a time above zero; NaN and negative times leave it out just as 0 does.
  const Case cases[] = {
      {0.0f, 0.0f, {"X green"}, {SignalGreen}},
      {3.0f, 2.0f, {"X green", "X amber", "All red"}, {SignalGreen, SignalAmber, SignalRed}},
      {3.0f, 0.0f, {"X green", "X amber"}, {SignalGreen, SignalAmber}},
      {kNoNumber, -1.0f, {"X green"}, {SignalGreen}},
  };
  for (const Case& c : cases) {
    SignalProgram p;
    p.addGroup("Other", 0, {}, 0);
    const int32_t x = p.addGroup("X", 0, {}, 0);
    p.addStage("Before", 5.0f, {0}, SignalGreen);
    const SignalStage& first = p.addGreenSequence("X", 25.0f, {x}, c.amber, c.allRed);
    EXPECT_EQ(&first, &p.stages[1]);
    ASSERT_EQ(p.stageCount(), int32_t(c.names.size()) + 1);
    for (size_t i = 0; i < c.names.size(); ++i) {
      const SignalStage& s = p.stages[i + 1];
      EXPECT_EQ(s.name, c.names[i]);
      EXPECT_EQ(s.states, (std::vector<int32_t>{SignalRed, c.statesOfX[i]})) << s.name;
      // Index 1 can be read as amber because no case has an all red time without an amber time.
      const float duration = i == 0 ? 25.0f : i == 1 ? c.amber : c.allRed;
      EXPECT_FLOAT_EQ(s.duration, duration) << s.name;
    }
  }
}

TEST(SignalProgramModel, CycleLengthAndPosition) {
  const SignalProgram odd = fixedProgram({20.0f, -5.0f, kNoNumber}, {0, 0, 0}, 1);
  EXPECT_FLOAT_EQ(odd.cycleLength(), 20.0f);
  EXPECT_EQ(odd.stageCount(), 3);
  EXPECT_EQ(odd.detectorCount(), 0);

  const SignalProgram p = twoAxes(0.0f);
  struct Case {
    int32_t stage;
    double elapsed;
    double position;
  };
  // The position is the stage's start plus the elapsed time: stage 3 at 5 s gives 35 + 5 = 40, and
  // stage 1 stops at 30 + 3 = 33. Index 6 is past the last stage and gives the full 60.
  const Case cases[] = {
      {0, 12.0, 12.0}, {3, 5.0, 40.0}, {1, 10.0, 33.0},  // past its end counts the stage whole
      {6, 4.0, 60.0},  {-1, 4.0, 0.0},
  };
  for (const Case& c : cases) {
    SignalPreview preview;
    preview.stage = c.stage;
    preview.elapsed = c.elapsed;
    EXPECT_DOUBLE_EQ(p.cyclePosition(preview), c.position) << "stage " << c.stage;
  }
}

TEST(SignalProgramModel, WhatAGroupCoversAndCrosses) {
  SignalGroup leftAndU{"L", 0, {4}, TurnLeft | TurnU};
  // No turn bits means no limit, so this group covers any turn from its two roads.
  SignalGroup every{"E", 0, {4, 5}, 0};
  // Kinds 1 and 2 cross their listed roads and cover no turn from them, the opposite of kind 0.
  SignalGroup walk{"W", 1, {4}, 0};
  SignalGroup bikes{"B", 2, {5}, 0};
  struct Case {
    const SignalGroup* group;
    uint32_t road;
    uint8_t turn;
    bool covers;
    bool crosses;
  };
  const Case cases[] = {
      {&leftAndU, 4, TurnStraight, false, false}, {&leftAndU, 4, TurnU, true, false},
      {&leftAndU, 5, TurnLeft, false, false},     {&every, 4, TurnStraight, true, false},
      {&every, 5, TurnRight, true, false},        {&every, 6, TurnRight, false, false},
      {&walk, 4, TurnStraight, false, true},      {&walk, 5, TurnStraight, false, false},
      {&bikes, 5, TurnLeft, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.group->covers(c.road, c.turn), c.covers) << c.group->name << " " << c.road;
    EXPECT_EQ(c.group->crossesRoad(c.road), c.crosses) << c.group->name << " " << c.road;
  }
}

TEST(SignalPreviewRun, ResetRunsOnByTheOffset) {
  struct Case {
    float offset;
    int32_t stage;
    double elapsed;
  };
  // Offsets wrap into the 60 s cycle: 100 becomes 40, which is 5 s into stage 3, and -5 becomes
  // 55, the start of stage 4. NaN and infinity count as 0.
  const Case cases[] = {
      {40.0f, 3, 5.0},  {-5.0f, 4, 0.0},     {0.0f, 0, 0.0},
      {100.0f, 3, 5.0}, {kNoNumber, 0, 0.0}, {std::numeric_limits<float>::infinity(), 0, 0.0},
  };
  for (const Case& c : cases) {
    const SignalProgram p = twoAxes(c.offset);
    SignalPreview preview;
    preview.stage = 5;
    preview.lastGreen = 4;
    preview.reset(p);
    EXPECT_EQ(preview.stage, c.stage) << c.offset;
    EXPECT_DOUBLE_EQ(preview.elapsed, c.elapsed) << c.offset;
    EXPECT_DOUBLE_EQ(preview.clock, 0.0) << c.offset;
    EXPECT_EQ(preview.calls.size(), 6u);
  }
}

// A stage without duration uses up no time, so a loop that runs until the step is spent would not
// end without a cap on its rounds. For n = 3 the cap is 16 rounds, which ends in stage 1; for n =
// 5 it is 24, which ends in stage 4.
TEST(SignalPreviewRun, StagesOfNoTimeDoNotSpin) {
  for (int32_t n : {2, 3, 5}) {
    // Every stage green for its own group, so none rests.
    std::vector<int32_t> greens;
    for (int32_t i = 0; i < n; ++i) greens.push_back(i);
    const SignalProgram p = fixedProgram(std::vector<float>(size_t(n), 0.0f), greens, n);
    SignalPreview preview;
    preview.reset(p);
    preview.advance(p, 1.0, {});
    // Each of the 4n + 4 rounds enters the next stage; then the step ends.
    EXPECT_EQ(preview.stage, (4 * n + 4) % n) << n;
    EXPECT_DOUBLE_EQ(preview.clock, 1.0);
    EXPECT_DOUBLE_EQ(preview.elapsed, 0.0);
  }
}

TEST(SignalPreviewRun, ActuatedGreenEndsByItsGap) {
  struct Case {
    const char* name;
    std::vector<double> detections;
    double end;
  };
  std::vector<double> every2;
  for (double t = 0.0; t < 40.0; t += 2.0) every2.push_back(t);
  // Green ends when the 6 s minimum has passed and the detector has been free for 3 s, or at the
  // 30 s maximum. A detection at 5 s gives 5 + 3 = 8; one every 2 s never leaves a 3 s gap, so the
  // maximum ends it.
  const Case cases[] = {
      {"no detection", {}, 6.0},
      {"one at 5 s", {5.0}, 8.0},
      {"one every 2 s", every2, 30.0},
  };
  for (const Case& c : cases) {
    SignalProgram p = fixedProgram({15.0f, 10.0f}, {0, 1}, 2);
    SignalStage& side = p.stages[0];
    side.actuated = true;
    side.minGreen = 6.0f;
    side.maxGreen = 30.0f;
    side.gap = 3.0f;
    side.detectors = {0};
    p.detectors.resize(1);
    SignalPreview preview;
    preview.reset(p);
    double ended = -1.0;
    // Steps of 0.5 s add up exactly in binary, so the end can be compared exactly. The gap counts
    // from the start of the occupied step; from its end, the second case would give 8.5.
    for (double t = 0.0; t < 40.0 && ended < 0.0; t += 0.5) {
      bool occupied = false;
      for (double d : c.detections)
        if (std::abs(d - t) < 1e-9) occupied = true;
      preview.advance(p, 0.5, {occupied});
      if (preview.stage != 0) ended = preview.clock;
    }
    EXPECT_DOUBLE_EQ(ended, c.end) << c.name;
  }
}

TEST(SignalPreviewRun, UncalledActuatedStageIsPassedOverWithItsClearance) {
  SignalProgram p;
  const int32_t a = p.addGroup("A", 0, {}, 0);
  const int32_t b = p.addGroup("B", 0, {}, 0);
  const int32_t c = p.addGroup("C", 0, {}, 0);
  p.addGreenSequence("A", 10.0f, {a}, 3.0f, 2.0f);
  // The reference points into p.stages, so it is used up before C's stages are added, which may
  // move the others in memory.
  SignalStage& side = p.addGreenSequence("B", 10.0f, {b}, 3.0f, 2.0f);
  side.actuated = true;
  side.detectors = {0};
  p.detectors.resize(1);
  p.addGreenSequence("C", 10.0f, {c}, 3.0f, 2.0f);
  SignalPreview preview;
  preview.reset(p);
  // Stages 4 and 5 are not actuated themselves but are skipped along with their green, or amber
  // would follow a green that never ran.
  EXPECT_TRUE(preview.skips(p, 3));
  EXPECT_TRUE(preview.skips(p, 4));
  EXPECT_TRUE(preview.skips(p, 5));
  EXPECT_FALSE(preview.skips(p, 7));
  EXPECT_EQ(run(p, preview, 30.0), (std::vector<int32_t>{1, 2, 6, 7, 8, 0}));
  // A vehicle on the detector while C runs calls B for its next turn.
  EXPECT_EQ(run(p, preview, 15.0), (std::vector<int32_t>{1, 2, 6}));
  EXPECT_EQ(run(p, preview, 15.0, 1.0, {0.0}), (std::vector<int32_t>{7, 8, 0}));
  // The call outlasts the detection: it waits through stages 7, 8, 0, 1 and 2 and is cleared when
  // stage 3 starts.
  EXPECT_TRUE(preview.calls[3]);
  EXPECT_EQ(run(p, preview, 15.0), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(preview.calls[3]);
  // Served at its minimum green of 5 s, then its amber and all red.
  EXPECT_EQ(run(p, preview, 10.0), (std::vector<int32_t>{4, 5, 6}));
}

TEST(SignalPreviewRun, ALoneGreenRests) {
  struct Case {
    const char* name;
    bool sideRoad;
  };
  for (const Case& c : {Case{"one green", false}, Case{"main road and an uncalled side", true}}) {
    SignalProgram p;
    const int32_t main = p.addGroup("Main", 0, {}, 0);
    p.addGreenSequence("Main", 30.0f, {main}, 3.0f, 2.0f);
    if (c.sideRoad) {
      const int32_t side = p.addGroup("Side", 0, {}, 0);
      SignalStage& green = p.addGreenSequence("Side", 15.0f, {side}, 3.0f, 2.0f);
      green.actuated = true;
      green.detectors = {0};
      p.detectors.resize(1);
    }
    SignalPreview preview;
    preview.reset(p);
    // The 30 s run out during this time, but the next green to be served is Main again, so amber
    // and red would only interrupt it.
    EXPECT_TRUE(run(p, preview, 100.0).empty()) << c.name;
    preview.advance(p, 1000.0, {});
    EXPECT_EQ(preview.stage, 0) << c.name;
    EXPECT_EQ(preview.groupState(p, main), SignalGreen) << c.name;
    EXPECT_DOUBLE_EQ(preview.remaining(p), 0.0) << c.name;
    EXPECT_GE(preview.elapsed, 30.0) << c.name;
  }
}

TEST(SignalPreviewRun, AProgramThatShrankUnderThePreviewStartsAgain) {
  SignalProgram p = twoAxes(0.0f);
  SignalPreview preview;
  preview.reset(p);
  // One step can cross several stages: stages 0 to 3 take 55 s, which leaves 1 s in stage 4.
  preview.advance(p, 56.0, {});
  ASSERT_EQ(preview.stage, 4);
  // An undo while the preview plays leaves two stages.
  p.stages.resize(2);
  // Stage 4 is gone, so these calls must not index with it. The position becomes the whole new
  // cycle, 30 + 3 = 33.
  EXPECT_DOUBLE_EQ(preview.remaining(p), 0.0);
  EXPECT_EQ(preview.groupState(p, 0), SignalOff);
  EXPECT_DOUBLE_EQ(p.cyclePosition(preview), 33.0);
  // The restart comes before the second is spent, so stage 0 has 30 - 1 = 29 s left.
  preview.advance(p, 1.0, {});
  EXPECT_EQ(preview.stage, 0);
  EXPECT_DOUBLE_EQ(preview.elapsed, 1.0);
  EXPECT_EQ(preview.calls.size(), 2u);
  EXPECT_DOUBLE_EQ(preview.remaining(p), 29.0);
  // Nothing at all left.
  p.stages.clear();
  preview.advance(p, 1.0, {});
  EXPECT_DOUBLE_EQ(preview.remaining(p), 0.0);
  EXPECT_EQ(preview.groupState(p, 0), SignalOff);
}
