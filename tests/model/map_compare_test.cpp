/*
 * Checks map comparison from both sides: a map equals itself and its copy, while a change to one
 * deep value makes the two unequal and puts that value's path in the failure text. One filled map
 * serves as the base, and each case edits a fresh copy of it.
 */
#include "model/map_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "model/network.h"

using namespace tarvane;

namespace {

// Ids come from one counter, so the nodes get 1 and 2, the road 3 and the sign 4. The cases below
// index straight into these tables, so an entry removed here would leave them reading past the
// end.
Network fullMap() {
  Network net;
  const uint32_t a = net.addNode({0, 0, 0});
  const uint32_t b = net.addNode({50, 0, 0});
  Profile p;
  p.lanes.resize(2);
  p.shape = {{{5, 0.5f, 1}}, {}, {}};
  const uint32_t r = net.addRoad(a, b, p);
  net.findNode(a)->program.stages.push_back({.name = "one"});
  net.findNode(a)->banned.push_back({r, r});
  net.signs.push_back({.id = net.nextId++, .road = r});
  Scenario sc;
  sc.events.emplace_back();
  sc.events[0].when.emplace_back();
  sc.events[0].when[0].at = {r, 1, 10, 0};
  net.scenarios.push_back(sc);
  net.underlays.push_back({.name = "photo"});
  // The resolution is set before the sample arrays are made. In a 3 by 3 grid index 4 is the
  // middle sample.
  net.terrain.resX = 3;
  net.terrain.resZ = 3;
  net.terrain.mutableHeights()[4] = 2;
  net.terrain.mutableWater();  // all NaN
  return net;
}

}  // namespace

TEST(MapCompare, ACopyIsTheSameMapAndEveryDeepChangeIsNamed) {
  const Network base = fullMap();
  EXPECT_TRUE(sameMap(base, base));
  EXPECT_TRUE(sameMap(base, Network(base)));  // NaN water equals NaN water

  struct Case {
    const char* path;
    std::function<void(Network&)> change;
  };
  const Case cases[] = {
      {"net.roads[0].profile.shape[0][0].shape",
       [](Network& n) { n.roads[0].profile.shape[0][0].shape = 2; }},
      {"net.scenarios[0].events[0].when[0].at.s",
       [](Network& n) { n.scenarios[0].events[0].when[0].at.s = 11; }},
      {"net.nodes[0].program.stages[0].name",
       [](Network& n) { n.nodes[0].program.stages[0].name = "two"; }},
      {"net.nodes[0].banned[0].second", [](Network& n) { n.nodes[0].banned[0].second = 99; }},
      {"net.terrain.heights[4]", [](Network& n) { n.terrain.mutableHeights()[4] = 3; }},
      {"net.terrain.water[0]", [](Network& n) { n.terrain.mutableWater()[0] = 1; }},
      {"net.underlays[0].note", [](Network& n) { n.underlays[0].note = "placed"; }},
      {"net.signs[0].lateral", [](Network& n) { n.signs[0].lateral = -0.0f; }},
      {"net.signs.size()", [](Network& n) { n.signs.clear(); }},
      {"net.nextId", [](Network& n) { ++n.nextId; }},
  };
  for (const Case& c : cases) {
    // Copies share terrain samples until one is written, so a case must edit them through the
    // mutable accessors to leave base as it was for the next case.
    Network changed = base;
    c.change(changed);
    const ::testing::AssertionResult r = sameMap(base, changed);
    EXPECT_FALSE(r) << c.path;
    EXPECT_NE(std::string(r.message()).find(c.path), std::string::npos) << r.message();
  }
}
