/*
 * Tests how junctionSignalPlan turns a node's signal control into timed steps, each with a name, a
 * duration and road/state pairs. The steps come from the node's program stages, from its phases
 * or, when it has no phases, from its approaches one at a time. The tests start from small maps,
 * edit the node where needed and compare the plan. Phase and program edits need no rebuild before
 * the call.
 */
#include "scenario/signal_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

std::vector<std::string> names(const std::vector<SignalPlanStep>& plan) {
  std::vector<std::string> out;
  for (const SignalPlanStep& s : plan) out.push_back(s.name);
  return out;
}

// A T of three roads arriving at a signal-controlled node.
JunctionMap threeArms() {
  JunctionMap m = fourArmJunction(ControlSignals);
  m.net.removeRoad(m.south, true);
  Node& node = *m.net.findNode(m.node);
  // With its phases and rules gone but signal control kept, the node has only its three approaches
  // to make a plan from.
  node.phases.clear();
  node.rules.clear();
  m.build();
  return m;
}

}  // namespace

TEST(SignalPlan, OnePhasePerApproachWithoutPhases) {
  const JunctionMap m = threeArms();
  const std::vector<SignalPlanStep> plan = junctionSignalPlan(m.net, m.cache, m.node);
  EXPECT_EQ(names(plan),
            (std::vector<std::string>{"phase0_green", "phase0_yellow", "phase0_allred",
                                      "phase1_green", "phase1_yellow", "phase1_allred",
                                      "phase2_green", "phase2_yellow", "phase2_allred"}));
  // Each approach gives three steps, so i % 3 picks the time: step 4 is phase1_yellow, 4 % 3 is 1,
  // and 3 s is expected.
  const float durations[3] = {25.0f, 3.0f, 2.0f};
  for (size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].duration, durations[i % 3]) << i;
    ASSERT_EQ(plan[i].states.size(), 3u) << i;
  }
  // Arm order: west, east, north; phase 1 is east's.
  EXPECT_EQ(plan[3].states[1], (std::pair<uint32_t, int32_t>{m.east, SignalGreen}));
  EXPECT_EQ(plan[4].states[1].second, SignalAmber);
  EXPECT_EQ(plan[5].states[1].second, SignalRed);
  EXPECT_EQ(plan[3].states[0].second, SignalRed);
  EXPECT_EQ(plan[3].states[2].second, SignalRed);
}

TEST(SignalPlan, NodePhasesSkipEmptyTimes) {
  JunctionMap m = fourArmJunction(ControlSignals);
  // A zero time drops its step instead of giving one of 0 s, so six steps become five and phase 1
  // keeps its number.
  m.net.findNode(m.node)->phases[0].allRed = 0.0f;
  const std::vector<SignalPlanStep> plan = junctionSignalPlan(m.net, m.cache, m.node);
  EXPECT_EQ(names(plan), (std::vector<std::string>{"phase0_green", "phase0_yellow", "phase1_green",
                                                   "phase1_yellow", "phase1_allred"}));
  ASSERT_EQ(plan[0].states.size(), 4u);
  for (const auto& [road, state] : plan[0].states)
    EXPECT_EQ(state, road == m.west || road == m.east ? SignalGreen : SignalRed) << road;
}

TEST(SignalPlan, WhichNodesHaveAPlan) {
  const JunctionMap plain = fourArmJunction(ControlPriority);
  EXPECT_TRUE(junctionSignalPlan(plain.net, plain.cache, plain.node).empty());
  const JunctionMap priority = fourArmJunction(ControlPriority, true);
  // Priority control alone does not rule a plan out: with the second argument set, the same kind
  // of node gives two steps.
  EXPECT_EQ(junctionSignalPlan(priority.net, priority.cache, priority.node).size(), 2u);
  // A road end of the junction's arms: one end only.
  const JunctionMap m = fourArmJunction(ControlSignals);
  const uint32_t farEnd = m.net.findRoad(m.west)->a;
  JunctionMap signalledEnd = m;
  signalledEnd.net.findNode(farEnd)->control = ControlSignals;
  EXPECT_TRUE(junctionSignalPlan(signalledEnd.net, signalledEnd.cache, farEnd).empty());
  const MotorwayMap mw = motorwayMap();
  MotorwayMap split = mw;
  split.net.findNode(split.exitGore)->control = ControlSignals;
  EXPECT_TRUE(junctionSignalPlan(split.net, split.cache, split.exitGore).empty());
}

TEST(SignalPlan, ProgramStagesGiveSteps) {
  JunctionMap m = fourArmJunction(ControlSignals, true);
  SignalProgram& program = m.net.findNode(m.node)->program;
  program.stages[0].name = "A";
  program.stages[0].duration = 20.0f;
  SignalStage none;
  none.duration = 0.0f;
  SignalStage unnamed;
  unnamed.duration = 15.0f;
  unnamed.states = {SignalAmber};  // the second group's state is missing
  // The 0 s stage is dropped. The unnamed one stands at index 2 yet becomes "stage1", because the
  // number counts the steps kept.
  program.stages = {program.stages[0], none, unnamed};
  const std::vector<SignalPlanStep> plan = junctionSignalPlan(m.net, m.cache, m.node);
  EXPECT_EQ(names(plan), (std::vector<std::string>{"A", "stage1"}));
  EXPECT_EQ(plan[0].duration, 20.0f);
  ASSERT_EQ(plan[1].states.size(), 4u);
  // The group whose state is missing counts as red, which is what north and south show here.
  for (const auto& [road, state] : plan[1].states)
    EXPECT_EQ(state, road == m.west || road == m.east ? SignalAmber : SignalRed) << road;

  program.stages = {program.stages[0]};
  // Double quotes, the ampersand and angle brackets each become one underscore; the apostrophe and
  // the spaces stay.
  program.stages[0].name = "say \"a\" & <b> it's";
  EXPECT_EQ(junctionSignalPlan(m.net, m.cache, m.node)[0].name, "say _a_ _ _b_ it's");
}

TEST(SignalPlan, ArmsTakeTheirStraightGroup) {
  JunctionMap m = fourArmJunction(ControlSignals, true);
  SignalProgram& program = m.net.findNode(m.node)->program;
  // West has a right-turn group listed first and a straight group after it;
  // north and south have no vehicles group at all.
  SignalGroup right;
  right.roads = {m.west};
  right.turns = TurnRight;
  SignalGroup straight;
  straight.roads = {m.west};
  straight.turns = TurnStraight;
  SignalGroup walkers;
  walkers.kind = 1;
  walkers.roads = {m.north, m.south};
  SignalGroup east;
  east.roads = {m.east};
  program.groups = {right, straight, walkers, east};
  SignalStage stage;
  stage.states = {SignalRed, SignalGreen, SignalGreen, SignalAmber};
  program.stages = {stage};
  const std::vector<SignalPlanStep> plan = junctionSignalPlan(m.net, m.cache, m.node);
  ASSERT_EQ(plan.size(), 1u);
  // States follow the order of the groups, so west is red for its right turn and green for
  // straight on; the straight group wins although it is listed second. North and south are left
  // out, since the walkers' green is no signal for vehicles.
  EXPECT_EQ(plan[0].states, (std::vector<std::pair<uint32_t, int32_t>>{{m.west, SignalGreen},
                                                                       {m.east, SignalAmber}}));
}
