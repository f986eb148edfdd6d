/*
 * Tests how placed props become instanced draw batches. buildStaticProps refills the instance and
 * batch lists from the map and the geometry cache, grouped by model and grid cell;
 * appendDynamicProps then adds moving or preview models behind them. propStateKey is checked to
 * change with its inputs, and propDrawCount to decide how many instances of a batch are drawn at a
 * given distance. The fixture's catalogue is static state shared by the process, so it is set up
 * and replaced around each fixture test.
 */
#include "render/prop_batch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/asset_catalog.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A catalogue of three loose models (the files need not be real models:
// the bounds come from the test's own function).
class PropBatchTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"bench.obj", "lamp.obj", "tree.obj"}) assets.file(name);
    // The flag is static too, so it is on only for this scan and off again before the test body
    // runs.
    AssetCatalog::setAllowUnverified(true);
    AssetCatalog::scan(assets.str());
    AssetCatalog::setAllowUnverified(false);
    // Indices come from the scan and can be looked up only after it. The loose files are found
    // under "misc/" without their extension.
    bench = AssetCatalog::find("misc/bench");
    lamp = AssetCatalog::find("misc/lamp");
    tree = AssetCatalog::find("misc/tree");
  }
  // The catalogue outlives the fixture, so it is scanned again from a folder the tests do not
  // create and stops describing this one's files.
  void TearDown() override { AssetCatalog::scan(assets / "none"); }

  static Prop prop(uint32_t id, const char* model, glm::vec3 pos, float scale = 1.0f) {
    Prop p;
    p.id = id;
    p.model = model;
    p.pos = pos;
    p.scale = scale;
    return p;
  }

  // Unit cube models; the bench fails to load.
  ModelBoundsFn bounds = [this](int32_t model, glm::vec3& lo, glm::vec3& hi) {
    if (model < 0 || model == bench) return false;
    lo = glm::vec3(-1.0f);
    hi = glm::vec3(1.0f);
    return true;
  };

  TempFolder assets;
  int32_t bench = -1, lamp = -1, tree = -1;
  std::vector<PropInstance> instances;
  std::vector<PropBatch> batches;
};

PropBatch cubeBatch(uint64_t count, float radius) {
  PropBatch b;
  b.model = 0;
  b.instanceCount = count;
  b.boundsMin = glm::vec3(-1.0f);
  b.boundsMax = glm::vec3(1.0f);
  b.radius = radius;
  return b;
}

}  // namespace

TEST_F(PropBatchTest, GroupsByModelThenCellAndSkipsUnknownAndFailedModels) {
  ASSERT_GE(tree, 0);
  Network map;
  map.props = {prop(1, "misc/tree", {300.0f, 0.0f, 10.0f}),
               prop(2, "misc/tree", {5.0f, 0.0f, 5.0f}),
               prop(3, "no such model", {0.0f, 0.0f, 0.0f}),
               prop(4, "misc/tree", {20.0f, 0.0f, 100.0f}, 2.0f),
               prop(5, "misc/bench", {1.0f, 0.0f, 1.0f}),
               prop(6, "lamp", {-1.0f, 0.0f, 1.0f})};
  GeoCache cache;
  cache.roads[7].mesh.instances = {{lamp, glm::translate(glm::mat4(1.0f), {10.0f, 0.0f, -10.0f})}};
  Highlight highlight;
  highlight.selectedProp = 2;
  highlight.hoveredProp = 2;

  // Of the six props, the unknown name and the bench drop out; the four left and the cache's lamp
  // make five instances.
  buildStaticProps(map, cache, highlight, true, bounds, instances, batches);

  // lamp before tree by catalogue index; the prop "lamp" lies in the cell
  // (-1, 0), the cache's lamp in (0, -1); the trees in (0, 0) twice and (2, 0).
  ASSERT_LT(lamp, tree);
  ASSERT_EQ(batches.size(), 4u);
  const struct {
    int32_t model;
    uint64_t first, count;
  } want[] = {{lamp, 0, 1}, {lamp, 1, 1}, {tree, 2, 2}, {tree, 4, 1}};
  // Each batch is a run in the instance list that starts where the one before ends: 0, 1, 2 and 4.
  // The lamps show that cells round down, since x = -1 falls in cell -1 and not in 0.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(batches[i].model, want[i].model) << i;
    EXPECT_EQ(batches[i].firstInstance, want[i].first) << i;
    EXPECT_EQ(batches[i].instanceCount, want[i].count) << i;
  }
  ASSERT_EQ(instances.size(), 5u);
  EXPECT_FLOAT_EQ(instances[0].matrix[3].x, -1.0f);  // the prop "lamp", found by name
  EXPECT_FLOAT_EQ(instances[1].matrix[3].x, 10.0f);  // the cache's lamp
  // The selected prop takes the selected tint, even while hovered.
  EXPECT_EQ(instances[2].tint, kSelectedPropTint);
  EXPECT_EQ(instances[3].tint, kPlainPropTint);

  // Bounds: each unit cube's sphere (radius sqrt 3) carried through its
  // matrix; the scale-2 tree doubles it.
  const float r = std::sqrt(3.0f);
  // The radius is that of the largest single instance, not of the whole batch, because thinning
  // judges the size of one prop on screen.
  EXPECT_FLOAT_EQ(batches[2].radius, 2.0f * r);
  EXPECT_NEAR(batches[2].boundsMin.x, 5.0f - r, 1e-4f);
  EXPECT_NEAR(batches[2].boundsMax.z, 100.0f + 2.0f * r, 1e-4f);
  EXPECT_FLOAT_EQ(batches[3].radius, r);
}

TEST_F(PropBatchTest, HiddenPropsLeaveEverythingEmpty) {
  Network map;
  map.props = {prop(1, "misc/tree", {0.0f, 0.0f, 0.0f})};
  const std::vector<ModelInstance> car = {{tree, glm::mat4(1.0f)}};
  // Filled beforehand so that the test sees the lists emptied, not merely left alone, when props
  // are hidden.
  instances.resize(3);
  batches.resize(2);
  buildStaticProps(map, GeoCache{}, Highlight{}, false, bounds, instances, batches);
  appendDynamicProps(&car, kPlainPropTint, false, bounds, instances, batches);
  EXPECT_TRUE(instances.empty());
  EXPECT_TRUE(batches.empty());
}

TEST_F(PropBatchTest, DynamicEntriesAreOneNeverCulledBatchEach) {
  const std::vector<ModelInstance> preview = {
      {tree, glm::mat4(1.0f)}, {bench, glm::mat4(1.0f)}, {lamp, glm::mat4(2.0f)}};
  // Two entries stand for static instances already in place; appending must keep them. The tree
  // then goes to index 2 and the lamp to 3, as the bench leaves no gap.
  instances.resize(2);
  appendDynamicProps(nullptr, kPreviewPropTint, true, bounds, instances, batches);
  EXPECT_TRUE(batches.empty());
  appendDynamicProps(&preview, kPreviewPropTint, true, bounds, instances, batches);
  ASSERT_EQ(batches.size(), 2u);  // the bench does not load
  EXPECT_EQ(batches[1].model, lamp);
  EXPECT_EQ(batches[1].firstInstance, 3u);
  EXPECT_EQ(batches[1].radius, kDynamicRadius);
  EXPECT_EQ(instances.back().tint, kPreviewPropTint);
  // An ordinary batch would project far below 0.6 px at this scale and distance; kDynamicRadius is
  // what keeps this one drawn.
  EXPECT_EQ(propDrawCount(batches[1], 1e-6f, true, glm::vec3(1e6f), false), 1u);
}

TEST_F(PropBatchTest, StateKeyFollowsTheInputs) {
  Network map;
  map.props = {prop(1, "misc/tree", {0.0f, 0.0f, 0.0f})};
  const RenderSettings settings;
  const Highlight none;
  // Each later key differs from this one in a single input, so an input left out of the key shows
  // up as one failed line.
  const uint64_t key = propStateKey(map, 9, 5, settings, none);
  EXPECT_EQ(propStateKey(map, 9, 5, settings, none), key);
  EXPECT_NE(propStateKey(map, 10, 5, settings, none), key);  // another map's cache
  EXPECT_NE(propStateKey(map, 9, 6, settings, none), key);
  Highlight selected;
  selected.selectedProp = 1;
  EXPECT_NE(propStateKey(map, 9, 5, settings, selected), key);
  RenderSettings hidden;
  hidden.showProps = false;
  EXPECT_NE(propStateKey(map, 9, 5, hidden, none), key);
  Network moved = map;
  moved.props[0].pos.x = 0.5f;
  EXPECT_NE(propStateKey(moved, 9, 5, settings, none), key);
  Network renamed = map;
  renamed.props[0].model = "misc/lamp";
  EXPECT_NE(propStateKey(renamed, 9, 5, settings, none), key);
}

TEST(PropDrawCount, CullsAndThinsByProjectedSize) {
  // A unit cube batch (half diagonal sqrt 3) seen from eye distance d + sqrt 3:
  // projected size = radius x pixelsPerMetre / d.
  const glm::vec3 eye(0.0f, 0.0f, 100.0f + std::sqrt(3.0f));
  // Below 4 px the share drawn is (size / 4) squared: at 2 px a quarter of 100 is 25. At 0.5 px it
  // is 1/64, so 1.6 of 100 becomes 2 in the shadow pass. Nine trees at 1 px give 0.56 and still
  // draw one, while batches of up to eight are not thinned. In plan view the size is radius x ppm,
  // without distance.
  const struct {
    const char* name;
    uint64_t count;
    float radius, ppm;
    bool perspective, shadow;
    uint64_t want;
  } cases[] = {
      {"100 trees at 2 px", 100, 1.0f, 200.0f, true, false, 25},
      {"8 trees at 1 px keep all", 8, 1.0f, 100.0f, true, false, 8},
      {"9 trees at 1 px", 9, 1.0f, 100.0f, true, false, 1},
      {"below 0.6 px skipped", 100, 1.0f, 50.0f, true, false, 0},
      {"the shadow pass keeps it, thinned", 100, 1.0f, 50.0f, true, true, 2},
      {"4 px and more draw all", 100, 1.0f, 400.0f, true, false, 100},
      {"plan view never thins", 100, 1.0f, 2.0f, false, false, 100},
      {"plan view below 0.6 px", 100, 0.5f, 1.0f, false, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(propDrawCount(cubeBatch(c.count, c.radius), c.ppm, c.perspective, eye, c.shadow),
              c.want)
        << c.name;
  // An eye inside the box divides by 0.001 m, not by zero.
  EXPECT_EQ(propDrawCount(cubeBatch(100, 1.0f), 1.0f, true, glm::vec3(0.0f), false), 100u);
}
