/*
 * Pins down how the signal code turns the arms of a junction into compass names, axes of facing
 * arms and lamp colours. Names are checked on synthetic arms, against the map's own north and
 * against true north of a georeferenced map. Axes are checked on arms read from a built junction
 * and on hand-made lists, where bearings and lane counts can be set freely. An axis holds indices
 * into the arm vector it was computed from, so the two must be used together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "import/geo_projection.h"
#include "scenario/signal_program.h"
#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

// An arm that lies at the bearing (degrees, 0 north, 90 east) seen from
// the node, so its traffic heads the other way, into the node.
JunctionArm armAt(double bearing, int32_t lanesIn = 1, int32_t lanesOut = 1) {
  JunctionArm arm;
  const double r = bearing * kPiD / 180.0;
  // North is -z and east is +x, and the heading is the negated bearing direction: 0 gives (0, 0,
  // 1), southbound, and 90 gives (-1, 0, 0), westbound.
  arm.heading = vec3(float(-std::sin(r)), 0.0f, float(std::cos(r)));
  for (int32_t i = 0; i < lanesIn; ++i) arm.lanesIn.push_back(i);
  // Leaving lanes are numbered on from the entering ones, so 2 in and 2 out give 0, 1 and 2, 3
  // with no index used twice.
  for (int32_t i = 0; i < lanesOut; ++i) arm.lanesOut.push_back(lanesIn + i);
  return arm;
}

// A T: west and east through, the stem to the south.
JunctionMap teeJunction() {
  JunctionMap m = fourArmJunction(ControlSignals);
  m.net.removeRoad(m.north, true);
  // Build again after the edit: junctionArms reads m.cache beside the network and must see the
  // junction without its north road.
  m.build();
  return m;
}

}  // namespace

TEST(SignalApproaches, CompassNames) {
  struct Case {
    double bearing;
    const char* name;
  };
  // Each name covers 45 degrees centred on its direction. For -22.6 the quotient by 45 is -0.502,
  // which rounds to -1, North-west, while 337.6 wraps to -22.4 and stays North.
  const Case cases[] = {
      // Halves go away from zero: 247.5 degrees is -112.5, South-west.
      {0.0, "North"},        {20.0, "North"},  {22.5, "North-east"},  {-22.4, "North"},
      {-22.6, "North-west"}, {90.0, "East"},   {134.0, "South-east"}, {180.0, "South"},
      {-180.0, "South"},     {200.0, "South"}, {247.5, "South-west"}, {270.0, "West"},
      {300.0, "North-west"}, {337.6, "North"},
  };
  const Network flat;
  for (const Case& c : cases) EXPECT_EQ(approachName(flat, armAt(c.bearing)), c.name) << c.bearing;
}

TEST(SignalApproaches, TrueNorthOfAGeoreferencedMap) {
  Network net;
  net.geoOrigin.valid = true;
  net.geoOrigin.lat = 48.0;
  net.geoOrigin.lon = 11.0;
  net.geoOrigin.north = -30.0;
  // The sign flips: a north of -30 puts true north at map bearing 30. Names then follow the
  // bearing minus 30, so an arm at 10 is at -20, North, and one at 0 is at -30, North-west.
  ASSERT_NEAR(GeoProjection(net).northBearing(vec3(0.0f)), 30.0, 0.01);
  EXPECT_EQ(approachName(net, armAt(30.0)), "North");
  EXPECT_EQ(approachName(net, armAt(10.0)), "North");
  EXPECT_EQ(approachName(net, armAt(0.0)), "North-west");
  EXPECT_EQ(approachName(net, armAt(-20.0)), "North-west");
  EXPECT_EQ(approachName(net, armAt(120.0)), "East");
}

TEST(SignalApproaches, FourArmJunctionAxes) {
  const JunctionMap m = fourArmJunction(ControlSignals);
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  ASSERT_EQ(arms.size(), 4u);
  std::vector<std::string> names;
  for (const JunctionArm& arm : arms) names.push_back(approachName(m.net, arm));
  EXPECT_EQ(names, (std::vector<std::string>{"West", "East", "North", "South"}));
  const std::vector<SignalAxis> axes = junctionAxes(arms);
  // Indices into arms, in the order the names above confirm: West with East, then North with
  // South.
  ASSERT_EQ(axes, (std::vector<SignalAxis>{{0, 1}, {2, 3}}));
  EXPECT_EQ(axisName(m.net, arms, axes[0]), "West/East");
  EXPECT_EQ(axisName(m.net, arms, axes[1]), "North/South");
  EXPECT_EQ(axisRoads(arms, axes[1], true), (std::vector<uint32_t>{m.north, m.south}));
}

TEST(SignalApproaches, TeeJunctionGivesAPairAndTheStem) {
  const JunctionMap m = teeJunction();
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  const std::vector<SignalAxis> axes = junctionAxes(arms);
  ASSERT_EQ(axes.size(), 2u);
  EXPECT_EQ(axisName(m.net, arms, axes[0]), "West/East");
  EXPECT_EQ(axisName(m.net, arms, axes[1]), "South");
}

TEST(SignalApproaches, AxesOfArmsBuiltByHand) {
  struct Case {
    const char* name;
    std::vector<JunctionArm> arms;
    std::vector<SignalAxis> axes;
  };
  // The limit for facing arms lies between 110 and 130 degrees apart. An arm without lanes is left
  // out, yet the others keep their original indices, hence {0, 2}.
  const Case cases[] = {
      {"110 degrees apart", {armAt(0.0), armAt(110.0)}, {{0}, {1}}},
      {"130 degrees apart", {armAt(0.0), armAt(130.0)}, {{0, 1}}},
      {"no drivable lanes", {armAt(0.0), armAt(90.0, 0, 0), armAt(180.0)}, {{0, 2}}},
      // Leaving lanes alone make an arm count.
      {"leaving only", {armAt(0.0, 0, 2), armAt(180.0, 1, 0), armAt(90.0, 0, 1)}, {{0, 1}, {2}}},
      // The busier axis leads, whatever its arms' order.
      {"busier second",
       {armAt(0.0), armAt(90.0, 2, 2), armAt(180.0), armAt(270.0, 2, 2)},
       {{1, 3}, {0, 2}}},
      {"single before a pair", {armAt(0.0, 3, 3), armAt(90.0), armAt(270.0)}, {{0}, {1, 2}}},
      // Two arms face the first equally: the pair formed first wins.
      {"equally opposed", {armAt(0.0), armAt(180.0), armAt(180.0)}, {{0, 1}, {2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(junctionAxes(c.arms), c.axes) << c.name;
}

TEST(SignalApproaches, StateColours) {
  struct Case {
    int32_t state;
    bool blinkOn;
    SignalColour colour;
  };
  // The blink phase matters for flashing amber, which dims when off. Values outside the known
  // states, such as -1 and 42, take the colour of an unlit signal.
  const Case cases[] = {
      {SignalRed, true, {225, 62, 52}},
      {SignalRedAmber, false, {240, 120, 45}},
      {SignalGreen, true, {60, 200, 95}},
      {SignalAmber, false, {245, 175, 40}},
      {SignalFlashingAmber, true, {245, 175, 40}},
      {SignalFlashingAmber, false, {90, 70, 30}},
      {SignalOff, true, {70, 70, 76}},
      {-1, true, {70, 70, 76}},
      {42, false, {70, 70, 76}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signalStateColour(c.state, c.blinkOn), c.colour) << c.state << " " << c.blinkOn;
    EXPECT_EQ(signalStateColour(c.state, c.blinkOn).a, 255);
  }
}
