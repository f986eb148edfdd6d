/*
 * Pins down the values a map or scenario record holds straight after construction, so changing a
 * default breaks a test here. Further tests check that a scenario copy shares no nested lists with
 * its source, that a move empties the source, and that a profile's per-border lists are resized to
 * match its lanes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/network.h"

using namespace tarvane;

TEST(Records, DefaultsOfTheMapRecords) {
  Network net;
  EXPECT_EQ(net.terrain.resX, 513);
  EXPECT_EQ(net.terrain.resZ, 513);
  EXPECT_EQ(net.terrain.cell, 2.0f);
  // 513 points 2.0 apart span 512 * 2.0 = 1024, so starting at -512 centres the grid on zero.
  EXPECT_EQ(net.terrain.originX, -512.0f);
  EXPECT_EQ(net.nextId, 1u);
  EXPECT_EQ(net.geoOrigin.scale, 1.0);

  Node n;
  EXPECT_EQ(n.cornerRadius, 4.0f);
  EXPECT_EQ(n.roundaboutRadius, 16.0f);
  EXPECT_EQ(n.islandRadius, 7.0f);
  Road r;
  EXPECT_FALSE(r.lightsLeft);
  EXPECT_TRUE(r.lightsRight);
  EXPECT_EQ(r.lightSpacing, 24.0f);
  EXPECT_EQ(r.treeSpacing, 12.0f);
  EXPECT_EQ(r.bankMax, 7.0f);
  EXPECT_EQ(r.profile.name, "Custom");
  EXPECT_EQ(r.profile.pin, -1);
  ProfileLane lane;
  EXPECT_EQ(lane.width, 3.5f);
  EXPECT_TRUE(lane.arrows && lane.stopLine && lane.crosswalk);
  EXPECT_EQ(Sign{}.value, 50.0f);
  EXPECT_EQ(Sign{}.facing, 1);
  EXPECT_EQ(Decal{}.length, 5.0f);
  EXPECT_EQ(Barrier{}.line, 1);
  EXPECT_EQ(Underlay{}.opacity, 0.7f);
  EXPECT_EQ(Underlay{}.affine[5], 1.0);
  EXPECT_EQ(SignalPhase{}.green, 25.0f);
  EXPECT_EQ(SignalStage{}.maxGreen, 40.0f);
  EXPECT_EQ(SignalDetector{}.lane, -1);
  EXPECT_EQ(LanePos{}.lane, -1);
  EXPECT_EQ(Route{}.name, "Route");
}

TEST(Records, ScenarioDefaults) {
  Scenario s;
  EXPECT_EQ(s.name, "Scenario");
  EXPECT_EQ(s.duration, 30.0f);
  EXPECT_FALSE(s.environment.enabled);
  // The extra parentheses keep the preprocessor from splitting the macro's arguments at the commas
  // inside the braces.
  EXPECT_EQ(s.environment.date, (std::array<int32_t, 3>{2026, 6, 21}));
  EXPECT_EQ(s.environment.friction, 1.0f);
  EXPECT_EQ(s.traffic.seed, 1u);
  EXPECT_FLOAT_EQ(s.traffic.speed, 13.9f);
  ScenarioActor a;
  EXPECT_EQ(a.name, "NPC");
  EXPECT_EQ(a.lane, -1);
  EXPECT_FLOAT_EQ(a.speed, 13.9f);
  ScenarioEvent e;
  EXPECT_EQ(e.duration, 2.0f);
  EXPECT_EQ(e.gap, 20.0f);
  EXPECT_EQ(e.lane, -1);
  EXPECT_EQ(e.syncAt.lane, -1);
  ScenarioCondition c;
  EXPECT_EQ(c.subject, -1);
  EXPECT_EQ(c.value, 2.0f);
  EXPECT_EQ(c.event, -1);
  ScenarioCriterion k;
  EXPECT_EQ(k.actor, -1);
  EXPECT_EQ(k.value, 1.5f);
  ScenarioParameter p;
  EXPECT_EQ(p.name, "p");
  EXPECT_EQ(p.step, 1.0f);
}

TEST(Records, ScenarioCopiesDeeplyAndMovesOut) {
  Scenario s;
  s.actors.resize(2);
  s.events.emplace_back();
  s.events[0].when.emplace_back();
  s.events[0].path.push_back({1, 2, 3});
  s.tags = {"urban"};
  Scenario c = s;
  // Writes two lists deep; if the copy shared storage, s would read 9 here instead of the default
  // 2.
  c.events[0].when[0].value = 9;
  c.actors[1].route.push_back({});
  EXPECT_EQ(s.events[0].when[0].value, 2.0f);
  EXPECT_TRUE(s.actors[1].route.empty());
  Scenario m = std::move(c);
  EXPECT_EQ(m.actors.size(), 2u);
  EXPECT_TRUE(c.actors.empty());  // NOLINT: moved-from is left empty
}

// Lists that hold anything end up with one entry more than there are lanes, while optional ones
// left empty stay empty.
TEST(Records, FitToLanes) {
  Profile p;
  p.lanes.resize(3);
  // One value for three lanes: it is repeated to fill all four entries.
  p.easeA.d = {0.5f};
  p.fitToLanes();
  EXPECT_EQ(p.marks, (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(p.easeA.d, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(p.easeB.d.empty());
  EXPECT_TRUE(p.shape.empty());
  EXPECT_TRUE(p.spans.empty());

  p.shape.resize(1);
  p.spans.resize(7);
  // Distinct values show which entries survive: with two lanes the first three stay and the tail
  // is dropped, while shape grows from one to three.
  p.marks = {1, 2, 3, 4, 5, 6};
  p.lanes.resize(2);
  p.fitToLanes();
  EXPECT_EQ(p.shape.size(), 3u);
  EXPECT_EQ(p.spans.size(), 3u);
  EXPECT_EQ(p.marks, (std::vector<int32_t>{1, 2, 3}));
}
