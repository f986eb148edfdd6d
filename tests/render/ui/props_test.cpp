// Props and street furniture drawn instanced: the instance buffer as the
// frames leave it, and pictures of a tree and a street light of our packs.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include "export/sensor_tables.h"
#include "geometry/geo_cache.h"
#include "render/asset_catalog.h"
#include "render/ui/renderer.h"
#include "render/ui/test_paths.h"
#include "support/gl_spy.h"
#include "support/pixels.h"
#include "support/render_fixtures.h"

using namespace tarvane;

namespace {

// The instances as the GPU holds them.
std::vector<PropInstance> instanceBuffer(const Renderer& r, std::size_t count) {
  std::vector<PropInstance> out(count);
  // Without instances there is nothing to read, and the buffer is not touched at all.
  if (count == 0) return out;
  glBindBuffer(GL_ARRAY_BUFFER, r.models.instanceBuffer);
  // The count must not exceed what was uploaded. GL refuses a range beyond the buffer and would
  // leave the zeroed elements of the result as they are.
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count * sizeof(PropInstance)), out.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return out;
}

// Sets only the fields these tests care about; the other members of Prop keep their defaults.
Prop prop(uint32_t id, const char* model, glm::vec3 pos, float yaw = 0.0f, float scale = 1.0f) {
  return {.id = id, .model = model, .pos = pos, .yaw = yaw, .scale = scale};
}

// A camera at eye height looking north at the tree (right) and the street
// light (left) of the street fixture.
Camera propCamera() {
  Camera c;
  c.target = {2.0f, 4.0f, 14.0f};
  c.yaw = glm::radians(0.0f);
  c.pitch = glm::radians(8.0f);
  c.distance = 48.0f;
  return c;
}

class PropsTest : public testing::Test {
 protected:
  void SetUp() override { fixtureRenderer(); }
  // The renderer outlives the test, but carInstances points to a vector local to the test body and
  // the target belongs to the fixture. Both are reset so that no later frame follows them.
  void TearDown() override {
    Renderer& r = fixtureRenderer();
    r.carInstances = nullptr;
    r.targetFramebuffer = 0;
    cache.releaseGpu();
  }
  // One small frame without the (slow) shadow map; the instance state is
  // what the tests look at.
  static RenderSettings unshadowed() {
    RenderSettings s;
    s.shadows = false;
    return s;
  }
  // Leaves the target set to the fixture's small framebuffer, which TearDown undoes. The cache
  // must have been updated for the map before, because this only draws.
  void frame(const Network& net, const RenderSettings& settings = unshadowed(),
             const Highlight& highlight = {}) {
    Renderer& r = fixtureRenderer();
    r.targetFramebuffer = target.framebuffer();
    r.render(propCamera(), 64, 40, net, cache, settings, highlight, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  GeoCache cache;
  OffscreenTarget target{64, 40};
};

}  // namespace

TEST_F(PropsTest, UnknownModelIsSkippedAndTheOthersDraw) {
  Network net;
  smallGrid(net.terrain);
  net.props = {prop(1, "tree_oak", {0, 0, 0}), prop(2, "no such model", {1, 0, 0}),
               prop(3, "tree_oak", {2, 0, 0}), prop(4, "light-square", {3, 0, 0})};
  cache.update(net);
  frame(net);
  const Renderer& r = fixtureRenderer();
  // One batch for each model, not for each prop: the two trees share one, although the unknown
  // model and the street light surround the second tree in the list.
  ASSERT_EQ(r.batches.size(), 2u);
  EXPECT_EQ(r.instances.size(), 3u);
  EXPECT_EQ(r.staticInstanceCount, 3u);
  // The batches are ordered by catalogue index, so the first holds the smaller of the two,
  // whichever that is after the scan.
  EXPECT_EQ(r.batches[0].model,
            std::min(AssetCatalog::find("tree_oak"), AssetCatalog::find("light-square")));
}

TEST_F(PropsTest, HiddenPropsDrawNothingNotEvenTheCar) {
  StreetFixture f = streetMap();
  cache.update(f.net);
  Renderer& r = fixtureRenderer();
  // The car borrows the tree model, since any catalogue entry can serve as one. The vector has to
  // stay alive for all the frames drawn while the renderer points to it.
  const std::vector<ModelInstance> car = {{AssetCatalog::find("tree_oak"), glm::mat4(1.0f)}};
  r.carInstances = &car;
  {
    // This first frame proves that something is drawn when props are shown. Without it, the count
    // of zero below could pass for the wrong reason.
    GlSpy spy;
    frame(f.net);
    EXPECT_GT(spy.count("glDrawElementsInstanced"), 0);
  }
  EXPECT_EQ(r.instances.size(), 3u);  // the tree, the light and the car

  RenderSettings hidden = unshadowed();
  hidden.showProps = false;
  {
    GlSpy spy;
    frame(f.net, hidden);
    EXPECT_EQ(spy.count("glDrawElementsInstanced"), 0);
  }
  // Hiding also empties the instance lists, so nothing from the earlier frame is left for a later
  // pass to draw.
  EXPECT_TRUE(r.instances.empty());
  EXPECT_TRUE(r.batches.empty());
  EXPECT_EQ(r.staticInstanceCount, 0u);

  // The picture equals that of the map without props and without a car.
  OffscreenTarget withoutProps(160, 100), hiddenProps(160, 100);
  r.targetFramebuffer = hiddenProps.framebuffer();
  r.render(propCamera(), 160, 100, f.net, cache, hidden, {}, nullptr);
  // The copy loses its props but is drawn with the same cache and camera, so props and car are the
  // only difference in the input.
  Network bare = f.net;
  bare.props.clear();
  r.carInstances = nullptr;
  r.targetFramebuffer = withoutProps.framebuffer();
  r.render(propCamera(), 160, 100, bare, cache, hidden, {}, nullptr);
  // Compared byte for byte with no tolerance, because hidden props must not leave even a shadow.
  EXPECT_EQ(hiddenProps.read().pixels, withoutProps.read().pixels);
}

TEST_F(PropsTest, SelectionRebuildsWithTheSelectedTint) {
  Network net;
  smallGrid(net.terrain);
  net.props = {prop(1, "tree_oak", {0, 0, 0}), prop(2, "tree_oak", {3, 0, 0})};
  cache.update(net);
  Renderer& r = fixtureRenderer();
  frame(net);
  // The key of a frame without highlight. The props do not change between the two frames, so the
  // new key can only come from the highlight.
  const uint64_t key = r.propStateKey;
  Highlight highlight;
  highlight.selectedProp = 2;
  highlight.hoveredProp = 1;
  frame(net, unshadowed(), highlight);
  EXPECT_NE(r.propStateKey, key);
  const std::vector<PropInstance> gpu = instanceBuffer(r, 2);
  // Both props use the same model and keep their order from the list, so slot 0 is prop 1 and slot
  // 1 is prop 2.
  EXPECT_EQ(gpu[0].tint, kHoveredPropTint);
  EXPECT_EQ(gpu[1].tint, kSelectedPropTint);
  // Column 3 of a glm matrix is the translation. Its x of 3 confirms that the selected tint went
  // to the prop standing there.
  EXPECT_FLOAT_EQ(gpu[1].matrix[3].x, 3.0f);
}

TEST_F(PropsTest, MovingTheCarUploadsOnlyItsInstance) {
  StreetFixture f = streetMap();
  cache.update(f.net);
  Renderer& r = fixtureRenderer();
  std::vector<ModelInstance> car = {{AssetCatalog::find("light-square"), glm::mat4(1.0f)}};
  r.carInstances = &car;
  frame(f.net);
  ASSERT_EQ(r.instances.size(), 3u);
  // The static props come first and the car last, so slots 0 and 1 hold the tree and the street
  // light and slot 2 the car.
  const std::vector<PropInstance> before = instanceBuffer(r, 3);

  car[0].transform = glm::translate(glm::mat4(1.0f), {5.0f, 0.0f, 7.0f});
  // Started after the first frame, which is free to allocate the buffer. From here on the car's
  // new position has to fit into the existing storage.
  GlSpy spy;
  frame(f.net);
  EXPECT_EQ(spy.count("glBufferData"), 0);  // no reallocation, no static upload
  const std::vector<PropInstance> after = instanceBuffer(r, 3);
  EXPECT_EQ(after[0].matrix, before[0].matrix);
  EXPECT_EQ(after[1].matrix, before[1].matrix);
  EXPECT_FLOAT_EQ(after[2].matrix[3].z, 7.0f);
  // The car uses the street light's model but is not merged with it. Three batches instead of two
  // keep the static ones untouched when the car moves.
  ASSERT_EQ(r.batches.size(), 3u);
  EXPECT_EQ(r.batches.back().radius, kDynamicRadius);
}

TEST_F(PropsTest, TreeAndStreetLightOfOurPacks) {
  StreetFixture f = streetMap();
  cache.update(f.net);
  Renderer& r = fixtureRenderer();
  OffscreenTarget shot;
  r.targetFramebuffer = shot.framebuffer();
  // Uses the default settings and not unshadowed(), since this picture is about the finished look.
  r.render(propCamera(), kShotWidth, kShotHeight, f.net, cache, RenderSettings{}, {}, nullptr);
  const RgbaImage look = shot.read();
  expectMatchesReference(look, kReferences + "props_tree_and_light.png", "props_tree_and_light");

  RenderSettings semantic;
  semantic.semantic = true;
  r.render(propCamera(), kShotWidth, kShotHeight, f.net, cache, semantic, {}, nullptr);
  const RgbaImage classes = shot.read();
  expectMatchesReference(classes, kReferences + "props_semantic.png", "props_semantic");
  r.targetFramebuffer = 0;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // The models carry their catalogue classes: the tree on the right, the
  // street light on the left.
  auto classColour = [](const char* model) {
    // The colour is taken from the class table through the catalogue, the same route by which a
    // wrong class on a model would show up in the picture.
    const uint8_t* c = semanticClass(propSemanticClass(AssetCatalog::find(model))).colour;
    return Rgba{c[0], c[1], c[2], 255};
  };
  const Rgba tree = classColour("tree_oak"), light = classColour("light-square");
  EXPECT_EQ(tree, (Rgba{107, 142, 35, 255}));  // vegetation
  int treePixels = 0, lightPixels = 0;
  for (int y = 0; y < kShotHeight; ++y)
    for (int x = 0; x < kShotWidth; ++x) {
      // Each comparison adds 0 or 1. Restricting the tree to the right half and the light to the
      // left also catches a mirrored or misplaced scene.
      treePixels += x >= kShotWidth / 2 && pixelAt(classes, x, y) == tree;
      lightPixels += x < kShotWidth / 2 && pixelAt(classes, x, y) == light;
    }
  EXPECT_GT(treePixels, 20000);
  // The limit is far lower than the tree's because a street light covers only a thin strip of
  // pixels.
  EXPECT_GT(lightPixels, 40);
}

TEST_F(PropsTest, AnotherMapsCacheAtTheSameGenerationRebuilds) {
  Network net;
  smallGrid(net.terrain);
  net.props = {prop(1, "tree_oak", {0, 0, 0})};
  cache.update(net);
  frame(net);
  Renderer& r = fixtureRenderer();
  EXPECT_EQ(r.instances.size(), 1u);

  // The next document: same props, same generation, a street light of its own.
  GeoCache next;
  // With equal generations, that number alone cannot tell the two caches apart. The renderer has
  // to notice the change of cache in another way.
  next.generation = cache.generation;
  // The map has no road 7. The instance exists only in the cache, so a second instance in the
  // result must have been collected from there.
  next.roads[7].mesh.instances = {{AssetCatalog::find("light-square"), glm::mat4(1.0f)}};
  r.targetFramebuffer = target.framebuffer();
  r.render(propCamera(), 64, 40, net, next, unshadowed(), {}, nullptr);
  EXPECT_EQ(r.instances.size(), 2u);
}
