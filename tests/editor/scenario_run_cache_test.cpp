#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editor/editor.h"
#include "files/scenario_json.h"
#include "scenario/scenario_templates.h"
#include "scenario_editor_map.h"

using namespace tarvane;

namespace {

// A model of the given height whose lowest three eighths (its trunk) have
// the half sizes trunkX by trunkZ and whose upper five a wide crown.
PropModelShape treeShape(float height, float trunkX, float trunkZ) {
  PropModelShape shape;
  shape.boundsMin = vec3(-3.0f, 0.0f, -3.0f);
  shape.boundsMax = vec3(3.0f, height, 3.0f);
  for (int32_t k = 0; k < 8; ++k) {
    const bool trunk = k < 3;
    shape.footprintMin[k] = trunk ? vec2(-trunkX, -trunkZ) : vec2(-3.0f);
    shape.footprintMax[k] = trunk ? vec2(trunkX, trunkZ) : vec2(3.0f);
  }
  return shape;
}

// Models by name: "tree" 8 m with a 1 x 0.6 m trunk, "thin" 8 m with a
// 0.7 x 0.7 m trunk, "flat" 8 m with a trunk 0.7 m across but 1 m deep,
// "kiosk" 1.2 m tall and 4 m wide, "hall" 8 m tall over 1.2 km square.
bool testShapes(const std::string& model, PropModelShape& shape) {
  if (model == "tree")
    shape = treeShape(8.0f, 0.5f, 0.3f);
  else if (model == "thin")
    shape = treeShape(8.0f, 0.35f, 0.35f);
  else if (model == "flat")
    shape = treeShape(8.0f, 0.35f, 0.5f);
  else if (model == "kiosk")
    shape = treeShape(1.2f, 2.0f, 2.0f);
  else if (model == "hall")
    shape = treeShape(8.0f, 600.0f, 600.0f);
  else
    return false;
  return true;
}

Prop propOf(const std::string& model, vec3 pos, float yaw = 0.0f) {
  Prop prop;
  prop.model = model;
  prop.pos = pos;
  prop.yaw = yaw;
  return prop;
}

TEST(PropSightBox, KeepsTallPropsByTheirTrunk) {
  struct Case {
    const char* model;
    bool kept;
    float halfLength;
    float halfWidth;
  };
  const Case cases[] = {
      {"tree", true, 0.5f, 0.3f},    // the trunk band, not the 3 m crown
      {"thin", false, 0.0f, 0.0f},   // under 0.4 m both ways
      {"flat", true, 0.35f, 0.5f},   // one way is enough
      {"kiosk", false, 0.0f, 0.0f},  // too low to hide anyone
      {"unknown", false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    SightOccluder box;
    ASSERT_EQ(propSightBox(propOf(c.model, vec3(10.0f, 2.0f, 5.0f)), testShapes, box), c.kept);
    if (!c.kept) continue;
    EXPECT_NEAR(box.halfLength, c.halfLength, 1e-5f);
    EXPECT_NEAR(box.halfWidth, c.halfWidth, 1e-5f);
    EXPECT_NEAR(box.bottom, 2.0f, 1e-5f);
    EXPECT_NEAR(box.top, 10.0f, 1e-5f);
  }
}

TEST(PropSightBox, FollowsTheModelMatrix) {
  // A trunk off the model's origin, a scaled prop turned a quarter.
  PropModelShape shape = treeShape(4.0f, 0.5f, 0.5f);
  for (int32_t k = 0; k < 8; ++k) {
    shape.footprintMin[k] += vec2(1.0f, 0.0f);
    shape.footprintMax[k] += vec2(1.0f, 0.0f);
  }
  const PropShapeLookup shapes = [&](const std::string&, PropModelShape& out) {
    out = shape;
    return true;
  };
  Prop prop = propOf("x", vec3(10.0f, 0.0f, 5.0f), 90.0f);
  prop.scale = 2.0f;
  SightOccluder box;
  ASSERT_TRUE(propSightBox(prop, shapes, box));
  // Turning +x by 90 degrees about +y points it along -z.
  EXPECT_NEAR(box.centre.x, 10.0f, 1e-4f);
  EXPECT_NEAR(box.centre.y, 3.0f, 1e-4f);
  EXPECT_NEAR(box.axis.x, 0.0f, 1e-5f);
  EXPECT_NEAR(box.axis.y, -1.0f, 1e-5f);
  EXPECT_NEAR(box.halfLength, 1.0f, 1e-5f);
  EXPECT_NEAR(box.top, 8.0f, 1e-5f);
}

// A windowless Editor over the straight road with a cut-in scenario.
struct ScenarioRunCacheTest : testing::Test {
  Editor editor{nullptr};

  void SetUp() override {
    fillScenarioStraightRoad(editor);
    int32_t cutIn = 0;
    ASSERT_TRUE(findScenarioTemplate("cut-in", cutIn));
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(
        buildScenario(cutIn, editor.network, editor.geoCache, 0, -1, 0.0f, scenario, &error))
        << error;
    editor.network.scenarios.push_back(scenario);
    editor.propShapes = testShapes;
  }
};

TEST_F(ScenarioRunCacheTest, NoSelectionSimulatesNothing) {
  for (int32_t index : {-1, 1, 7}) {
    editor.scenarioPanel.selectedScenario = index;
    EXPECT_EQ(editor.scenarioRun(), nullptr);
  }
  EXPECT_EQ(editor.scenarioPanel.cachedRun, nullptr);
  EXPECT_EQ(editor.scenarioPanel.occluderCounter, -1);
}

TEST_F(ScenarioRunCacheTest, SimulatesOncePerChange) {
  editor.scenarioPanel.selectedScenario = 0;
  const auto first = editor.scenarioRun();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->frames.empty());
  EXPECT_EQ(editor.scenarioRun(), first);  // asked again in the frame

  editor.camera.target += vec3(40.0f, 0.0f, 0.0f);
  editor.camera.distance *= 2.0f;
  EXPECT_EQ(editor.scenarioRun(), first);

  editor.network.scenarios[0].name += " 2";
  const auto renamed = editor.scenarioRun();
  EXPECT_NE(renamed, first);
  EXPECT_EQ(editor.scenarioPanel.cachedRunText, scenarioToJsonText(editor.network.scenarios[0]));
  EXPECT_EQ(editor.scenarioRun(), renamed);

  ++editor.editCounter;
  const auto moved = editor.scenarioRun();
  EXPECT_NE(moved, renamed);
  EXPECT_EQ(editor.scenarioPanel.cachedRunCounter, editor.editCounter);
  EXPECT_EQ(editor.scenarioRun(), moved);
  // A holder keeps the run it had.
  EXPECT_FALSE(first->frames.empty());
}

TEST_F(ScenarioRunCacheTest, NewPropRefreshesOccludersWithoutCounterChange) {
  editor.scenarioPanel.selectedScenario = 0;
  editor.scenarioRun();
  EXPECT_TRUE(editor.scenarioPanel.propOccluders.empty());
  EXPECT_EQ(editor.scenarioPanel.occluderProps, 0);

  editor.network.props.push_back(propOf("tree", vec3(50.0f, 0.0f, 8.0f)));
  editor.network.props.push_back(propOf("kiosk", vec3(60.0f, 0.0f, 8.0f)));
  editor.network.scenarios[0].duration += 1.0f;  // a new run, the counter unchanged
  editor.scenarioRun();
  ASSERT_EQ(editor.scenarioPanel.propOccluders.size(), 1u);
  EXPECT_NEAR(editor.scenarioPanel.propOccluders[0].centre.x, 50.0f, 1e-4f);
  EXPECT_EQ(editor.scenarioPanel.occluderProps, 2);

  // Unchanged count and counter: the list stays, even when the lookup would differ.
  editor.propShapes = nullptr;
  editor.refreshPropObstacles();
  EXPECT_EQ(editor.scenarioPanel.propOccluders.size(), 1u);
  ++editor.editCounter;
  editor.refreshPropObstacles();
  EXPECT_TRUE(editor.scenarioPanel.propOccluders.empty());
}

TEST_F(ScenarioRunCacheTest, OccludersAreInstalledOnlyDuringTheRun) {
  // The ego's eye inside a hall: the preview sees no one; a run of this
  // thread outside the Editor's simulations sees the others again.
  editor.network.props.push_back(propOf("hall", vec3(250.0f, 0.0f, 0.0f)));
  editor.scenarioPanel.selectedScenario = 0;
  const auto previewed = editor.scenarioRun();
  ASSERT_NE(previewed, nullptr);
  ASSERT_EQ(editor.scenarioPanel.propOccluders.size(), 1u);
  const Scenario& scenario = editor.network.scenarios[0];
  const int32_t ego = scenarioEgo(scenario);
  ASSERT_GE(ego, 0);
  const ScenarioRun after = runScenario(editor.network, editor.geoCache, scenario, 0.05f);
  bool seenInPreview = false, seenAfter = false;
  for (size_t a = 0; a < scenario.actors.size(); ++a) {
    if (int32_t(a) == ego) continue;
    seenInPreview = seenInPreview || previewed->firstSeen[a] >= 0.0f;
    seenAfter = seenAfter || after.firstSeen[a] >= 0.0f;
  }
  EXPECT_FALSE(seenInPreview);
  EXPECT_TRUE(seenAfter);
}

}  // namespace
