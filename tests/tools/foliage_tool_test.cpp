/*
 * Runs the foliage brush frame by frame over a small map and checks where props are placed or
 * erased. Each frame passes a cursor, button state, time step and clock to foliageFrame, which
 * keeps the stroke in FoliageToolState, changes the network's props and calls back once when a
 * stroke begins. The tests depend on repeatable randomness: the same state, clock, ids and input
 * have to give the same props. Prop 0 belongs to the map itself, so loops over placed props start
 * at 1.
 */
#include "tools/foliage_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>

#include "model/plan_geometry.h"
#include "support/pick_map.h"

namespace tarvane {
namespace {

// The pick map (a T junction at the origin, a bridge, a road in a tunnel)
// with a pond east of the junction and a catalogue of three models.
struct FoliageToolTest : testing::Test {
  PickMap map{false};
  FoliageToolState state;
  std::vector<AssetEntry> entries;
  FoliageCatalog catalog;
  int32_t undoSteps = 0;

  void SetUp() override {
    for (const char* name : {"tree_a", "tree_b", "rock"}) {
      AssetEntry e;
      e.name = name;
      e.id = std::string("Nature/") + name;
      entries.push_back(e);
    }
    catalog.entries = &entries;
    // Gives the index into entries, or -1 for an unknown id. It reads the fixture's own vector, as
    // does catalog.entries.
    catalog.find = [this](const std::string& id) {
      for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id == id) return int32_t(i);
      return -1;
    };
    Terrain& t = map.net.terrain;
    float* w = t.mutableWater();
    for (int32_t z = 0; z < t.resZ; ++z)
      for (int32_t x = 0; x < t.resX; ++x) {
        // Grid samples are stored row by row along x, so sample (x, z) is at z * resX + x and its
        // world position is the origin plus the index times the cell size.
        const float px = t.originX + float(x) * t.cell, pz = t.originZ + float(z) * t.cell;
        if (px > 20.0f && px < 40.0f && pz > 10.0f && pz < 40.0f) w[z * t.resX + x] = 0.5f;
      }
  }
  // The vec2 is a plan position, so its y is the world z.
  GroundToolInput at(vec2 p, bool clicked, bool down = true) const {
    GroundToolInput in;
    in.cursorValid = true;
    in.cursor = vec3(p.x, map.net.terrain.heightAt(p.x, p.y), p.y);
    in.leftClicked = clicked;
    in.leftDown = down;
    return in;
  }
  bool frame(const GroundToolInput& in, float dt, uint64_t clock = 77, bool* erased = nullptr) {
    return foliageFrame(
        state, map.net, map.cache, catalog, in, dt, clock, [this] { ++undoSteps; }, erased);
  }
  // One whole stroke: only the first frame carries the click, and the last has the button up to
  // end the stroke. The props are returned by value, so a result can still be compared after the
  // map has been changed.
  std::vector<Prop> brush(vec2 centre, int32_t frames, uint64_t clock) {
    for (int32_t k = 0; k < frames; ++k) frame(at(centre, k == 0), 0.1f, clock);
    frame(at(centre, false, false), 0.1f, clock);
    return map.net.props;
  }
};

TEST(FoliageAttempts, RateAndCarry) {
  FoliageToolState s;
  // Half a second with the default settings is worth 28.274 attempts: 28 are made now and the
  // fraction of 0.274 is carried over instead of lost.
  EXPECT_EQ(foliageAttempts(s, 0.5f), 28);
  EXPECT_NEAR(s.foliageCarry, 0.274f, 0.001f);
  s.foliageCarry = 0.0f;
  s.foliageDensity = 60.0f;
  s.foliageRadius = 150.0f;
  // A dense, wide brush would ask for far more, so the number per frame is capped.
  EXPECT_EQ(foliageAttempts(s, 0.1f), kMaxFoliageAttempts);
}

TEST(FoliageUniform, FollowsTheGenerator) {
  uint32_t s = 12345u;
  const float u = foliageUniform(s);
  // The state advances in place, and the unsigned arithmetic wraps at 32 bits. The upper 24 bits
  // divided by 2^24 give the result, which a float holds exactly, so it stays below 1.
  EXPECT_EQ(s, 12345u * 1664525u + 1013904223u);
  EXPECT_FLOAT_EQ(u, float(s >> 8) / 16777216.0f);
}

TEST_F(FoliageToolTest, EqualInputsGiveEqualProps) {
  state.scatterSet = {0, 1};
  const std::vector<Prop> first = brush(vec2(-30.0f, 30.0f), 10, 1000);
  const size_t before = map.net.props.size();
  ASSERT_GT(first.size(), 5u);
  FoliageToolState again;
  again.scatterSet = {0, 1};
  // The second stroke needs the same start as the first: a new tool state, no placed props and the
  // id counter set back to the first placed prop's id, or the ids compared below would differ.
  state = again;
  map.net.props.resize(1);  // the map's own prop
  map.net.nextId = first[1].id;
  const std::vector<Prop> second = brush(vec2(-30.0f, 30.0f), 10, 1000);
  ASSERT_EQ(second.size(), before);
  for (size_t i = 0; i < second.size(); ++i) {
    EXPECT_EQ(second[i].id, first[i].id);
    EXPECT_EQ(second[i].model, first[i].model);
    EXPECT_EQ(second[i].pos, first[i].pos);
    EXPECT_EQ(second[i].yaw, first[i].yaw);
    EXPECT_EQ(second[i].scale, first[i].scale);
  }
}

TEST_F(FoliageToolTest, NothingOnRoadsJunctionsWaterOrOffTheGrid) {
  state.scatterSet = {0, 1, 2};
  // A radius of 60 around the origin covers the junction and the pond, so the brush is offered
  // plenty of forbidden ground.
  state.foliageRadius = 60.0f;
  state.foliageSpacing = 1.0f;
  brush(vec2(0.0f, 0.0f), 30, 5);
  brush(vec2(-505.0f, 30.0f), 10, 6);  // the grid ends at x = -512
  // Guards the loop below, which would pass without checking anything if no prop had been placed.
  ASSERT_GT(map.net.props.size(), 200u);
  const Terrain& t = map.net.terrain;
  for (size_t i = 1; i < map.net.props.size(); ++i) {
    const Prop& p = map.net.props[i];
    // waterAt gives NaN where there is no water.
    EXPECT_TRUE(std::isnan(t.waterAt(p.pos.x, p.pos.z))) << p.pos.x << " " << p.pos.z;
    EXPECT_GE(p.pos.x, -512.0f);
    for (const auto& [id, geo] : map.cache.roads) {
      float d = 0.0f;
      geo.curve.project(p.pos, &d);
      // Measured from the road's curve: half the profile width plus a margin of 1.5 m.
      EXPECT_GE(d, map.net.findRoad(id)->profile.totalWidth() * 0.5f + 1.5f);
    }
    for (const auto& [id, junction] : map.cache.junctions) {
      std::vector<vec2> outline;
      for (const vec3& q : junction.outline) outline.push_back(vec2(q.x, q.z));
      // Fewer than three points enclose no area.
      if (outline.size() >= 3) {
        EXPECT_FALSE(pointInPolygon(outline, p.pos.x, p.pos.z));
      }
    }
    EXPECT_EQ(p.pos.y, t.heightAt(p.pos.x, p.pos.z));
    EXPECT_GE(p.scale, 0.8f);
    EXPECT_LE(p.scale, 1.25f);
  }
  EXPECT_FALSE(map.cache.junctions.at(map.centre).outline.empty());
  // Two strokes make two undo steps, however many frames each of them lasted.
  EXPECT_EQ(undoSteps, 2);
}

TEST_F(FoliageToolTest, PropsKeepTheSpacing) {
  state.scatterSet = {0};
  brush(vec2(-30.0f, 30.0f), 20, 9);
  const std::vector<Prop>& props = map.net.props;
  ASSERT_GT(props.size(), 20u);
  // Each pair is compared once, in plan, against the default spacing of 3 m.
  for (size_t i = 1; i < props.size(); ++i)
    for (size_t j = i + 1; j < props.size(); ++j)
      EXPECT_GE(
          glm::distance(vec2(props[i].pos.x, props[i].pos.z), vec2(props[j].pos.x, props[j].pos.z)),
          3.0f);
}

TEST_F(FoliageToolTest, ShiftErasesOnlyTheSetUnlessAnyProp) {
  map.net.props[0].pos = vec3(-30.0f, 0.0f, 30.0f);  // a "box", not in the set
  state.scatterSet = {0, 1};
  brush(vec2(-30.0f, 30.0f), 5, 3);
  ASSERT_GT(map.net.props.size(), 3u);
  state.scatterSet = {0};  // tree_b is no longer in the set
  GroundToolInput in = at(vec2(-30.0f, 30.0f), true);
  in.shift = true;
  bool erased = false;
  EXPECT_TRUE(frame(in, 0.1f, 3, &erased));
  EXPECT_TRUE(erased);
  for (const Prop& p : map.net.props) EXPECT_NE(p.model, "Nature/tree_a");
  EXPECT_EQ(map.net.props.front().model, "box");
  state.eraseAnyProp = true;
  // The button stays down, so this frame continues the same stroke. With eraseAnyProp set, the box
  // and the remaining tree_b props have to go too.
  in.leftClicked = false;
  frame(in, 0.1f, 3, &erased);
  EXPECT_TRUE(map.net.props.empty());
}

TEST_F(FoliageToolTest, EmptySetOrAClickOffTheGroundPlacesNothing) {
  EXPECT_FALSE(frame(at(vec2(-30.0f, 30.0f), true), 0.5f));
  EXPECT_EQ(map.net.props.size(), 1u);
  EXPECT_EQ(undoSteps, 1);  // the stroke still began
  // The first click left a stroke open, so the state is replaced before checking that a click
  // without a valid cursor starts none.
  state = FoliageToolState{};
  state.scatterSet = {0};
  GroundToolInput overPanel = at(vec2(-30.0f, 30.0f), true);
  overPanel.cursorValid = false;
  frame(overPanel, 0.5f);
  EXPECT_FALSE(state.foliageStroke);
  EXPECT_EQ(undoSteps, 1);
}

TEST_F(FoliageToolTest, NoIdLeftPlacesNothingMore) {
  state.scatterSet = {0};
  map.net.nextId = Network::kLastId;  // one id left
  brush(vec2(-30.0f, 30.0f), 5, 3);
  // The map's own prop plus one: the last id is still handed out, and the attempts after it place
  // nothing.
  EXPECT_EQ(map.net.props.size(), 2u);
  EXPECT_EQ(map.net.props.back().id, Network::kLastId);
}

}  // namespace
}  // namespace tarvane
