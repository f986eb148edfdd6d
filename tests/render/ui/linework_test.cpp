// The linework view: light and dark drawings and the flat semantic colours
// of the street fixture, compared with committed references and probed.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <glm/trigonometric.hpp>

#include "geometry/geo_cache.h"
#include "render/line_mesh.h"
#include "render/ui/renderer.h"
#include "render/ui/test_paths.h"
#include "support/builders.h"
#include "support/pixels.h"
#include "support/render_fixtures.h"

using namespace tarvane;

namespace {

// Low enough that the top rows look past the ground skirt into nothing.
Camera lowCamera() {
  Camera c;
  c.distance = 150.0f;
  c.pitch = glm::radians(10.0f);
  c.yaw = glm::radians(20.0f);
  return c;
}

// One frame of the street fixture into an off-screen target.
RgbaImage drawStreet(const StreetFixture& f, GeoCache& cache, const Camera& camera,
                     const RenderSettings& settings, const Highlight& highlight = {}) {
  Renderer& r = fixtureRenderer();
  OffscreenTarget target;
  r.targetFramebuffer = target.framebuffer();
  r.render(camera, kShotWidth, kShotHeight, f.net, cache, settings, highlight, nullptr);
  r.targetFramebuffer = 0;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  return target.read();
}

RenderSettings linework(bool dark) {
  RenderSettings s;
  s.linework = true;
  s.blueprintDark = dark;
  return s;
}

// Every channel within tolerance.
::testing::AssertionResult near(const Rgba& actual, const Rgba& want, int tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(actual[c] - want[c]) > tolerance)
      return ::testing::AssertionFailure()
             << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ") is not ("
             << want[0] << ", " << want[1] << ", " << want[2] << ")";
  return ::testing::AssertionSuccess();
}

// Plan view of the fixture: world (x, z) to the pixel, top row first.
int planX(float x) { return int(2.0f * (x + 160.0f)); }
int planY(float z) { return int(2.0f * (z + 100.0f)); }

class LineworkTest : public testing::Test {
 protected:
  void SetUp() override {
    fixtureRenderer();
    cache.update(f.net);
  }
  void TearDown() override { cache.releaseGpu(); }
  StreetFixture f = streetMap();
  GeoCache cache;
};

}  // namespace

TEST_F(LineworkTest, LightAndDarkDrawingsOfTheStreets) {
  const RgbaImage light = drawStreet(f, cache, lowCamera(), linework(false));
  expectMatchesReference(light, kReferences + "linework_light.png", "linework_light");
  const RgbaImage dark = drawStreet(f, cache, lowCamera(), linework(true));
  expectMatchesReference(dark, kReferences + "linework_dark.png", "linework_dark");

  // Paper above the horizon, after 8-bit rounding.
  EXPECT_TRUE(near(pixelAt(light, 320, 5), {251, 252, 255, 255}, 1));
  EXPECT_TRUE(near(pixelAt(dark, 320, 5), {1, 3, 5, 255}, 1));

  // The dark look is the light one with lightness flipped and hue kept.
  RgbaImage flipped = light;
  flipped.flipLightness();
  int64_t off = 0;
  for (int y = 0; y < kShotHeight; ++y)
    for (int x = 0; x < kShotWidth; ++x)
      off += !near(pixelAt(dark, x, y), pixelAt(flipped, x, y), 3);
  EXPECT_EQ(off, 0);

  // Ink outlines: the horizon between the skirt and the paper is one.
  int inkRows = 0;
  for (int y = 0; y < kShotHeight; ++y) inkRows += near(pixelAt(light, 320, y), {26, 48, 92}, 12);
  EXPECT_GE(inkRows, 1);
}

TEST_F(LineworkTest, SelectedRoadIsFilledAndKeepsItsOutline) {
  Highlight highlight;
  highlight.selectedRoad = f.straight;
  const RgbaImage plan = drawStreet(f, cache, planCamera(), linework(false), highlight);
  expectMatchesReference(plan, kReferences + "linework_plan_selected.png",
                         "linework_plan_selected");

  // (0.78, 0.80, 0.84) with the plan view's half shading of a level
  // surface: x 0.9894.
  const Rgba selected = {197, 202, 212, 255};
  EXPECT_TRUE(near(pixelAt(plan, planX(0.0f), planY(53.0f)), selected, 2));
  EXPECT_TRUE(near(pixelAt(plan, planX(-40.0f), planY(57.0f)), selected, 2));
  // The unselected T junction's roads keep the asphalt fill.
  EXPECT_FALSE(near(pixelAt(plan, planX(-40.0f), planY(-2.0f)), selected, 6));
  // Outlined: darker pixels lie between the selected fill and the terrain.
  int darkest = 255;
  for (int y = planY(58.0f); y < planY(66.0f); ++y)
    darkest = std::min(darkest, pixelAt(plan, planX(-40.0f), y)[0]);
  EXPECT_LT(darkest, 120);
}

TEST_F(LineworkTest, SemanticColoursAreFlatClassColours) {
  RenderSettings settings;
  settings.semantic = true;
  const RgbaImage low = drawStreet(f, cache, lowCamera(), settings);
  expectMatchesReference(low, kReferences + "linework_semantic.png", "linework_semantic");
  const RgbaImage plan = drawStreet(f, cache, planCamera(), settings);
  expectMatchesReference(plan, kReferences + "linework_semantic_plan.png",
                         "linework_semantic_plan");

  // Probed away from edges.
  EXPECT_EQ(pixelAt(low, 320, 5), (Rgba{70, 130, 180, 255}));                         // sky
  EXPECT_EQ(pixelAt(plan, planX(-40.0f), planY(53.0f)), (Rgba{128, 64, 128, 255}));   // road
  EXPECT_EQ(pixelAt(plan, planX(-40.0f), planY(30.0f)), (Rgba{152, 251, 152, 255}));  // terrain
  EXPECT_EQ(pixelAt(plan, 4, 4), (Rgba{81, 0, 81, 255}));                             // skirt

  // Up close (20 px a metre) the centre line of the straight road is wide
  // enough to show: scan the row through its middle.
  Camera close = planCamera();
  close.target = {-40.0f, 0.0f, 55.0f};
  close.orthoHalfHeight = 10.0f;
  const RgbaImage zoom = drawStreet(f, cache, close, settings);
  int roadLine = 0;
  for (int x = 0; x < kShotWidth; ++x)
    for (int y = 196; y < 204; ++y) roadLine += pixelAt(zoom, x, y) == Rgba{157, 234, 50, 255};
  EXPECT_GT(roadLine, 100);
  EXPECT_EQ(pixelAt(zoom, 320, 240), (Rgba{128, 64, 128, 255}));  // 2 m off the line
}

TEST_F(LineworkTest, SemanticColoursDrawNoGuideLinesOrUnderlays) {
  Renderer& r = fixtureRenderer();
  LineMesh lines;
  lines.positions = {{-50, 1, 30}, {50, 1, 30}, {0, 1, 40}};  // over terrain west of the stem
  lines.colours.assign(3, glm::vec4(1, 0, 0, 1));
  lines.indices = {0, 1, 2};
  r.guideLines = &lines;
  // A blue picture on the ground north-west of the T.
  std::vector<GpuUnderlay> underlays(1);
  const RgbaImage blue = RgbaImage::filled(2, 2, 0, 0, 255);
  r.uploadUnderlayImage(underlays[0], blue.pixels.data(), 2, 2,
                        {{-80, 0, -40}, {-60, 0, -40}, {-60, 0, -20}, {-80, 0, -20}},
                        {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 0, 2, 3});
  r.underlayList = &underlays;

  RenderSettings semantic;
  semantic.semantic = true;
  const RgbaImage classes = drawStreet(f, cache, planCamera(), semantic);
  const RgbaImage drawing = drawStreet(f, cache, planCamera(), linework(false));
  r.guideLines = nullptr;
  r.underlayList = nullptr;
  r.releaseUnderlay(underlays[0]);

  const Rgba terrain = {152, 251, 152, 255};
  EXPECT_EQ(pixelAt(classes, planX(-30.0f), planY(31.5f)), terrain);
  EXPECT_EQ(pixelAt(classes, planX(-70.0f), planY(-30.0f)), terrain);
  // The linework draws both: red lines, the picture multiplied onto the paper.
  const Rgba line = pixelAt(drawing, planX(-30.0f), planY(31.5f));
  EXPECT_GT(line[0], 200);
  EXPECT_LT(line[1], 60);
  const Rgba picture = pixelAt(drawing, planX(-70.0f), planY(-30.0f));
  EXPECT_LT(picture[0], 20);
  EXPECT_GT(picture[2], 200);
}

TEST(Linework, HighlightsInsideRoadChunks) {
  // 250 short one-lane roads in rows: with their 500 end nodes' entries
  // more than the chunking threshold.
  Network net;
  smallGrid(net.terrain);
  const Profile lane = driving(1);
  std::vector<uint32_t> ids;
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 25; ++col) {
      const float x = float(col) * 14.0f, z = 70.0f + float(row) * 10.0f;
      ids.push_back(net.addRoad(net.addNode({x, 0, z}), net.addNode({x + 10, 0, z}), lane));
    }
  Renderer& r = fixtureRenderer();
  GeoCache cache;
  cache.update(net);
  Highlight highlight;
  highlight.selectedRoad = ids[5 * 25 + 12];  // x 168..178, z 120
  highlight.hoveredRoad = ids[5 * 25 + 13];   // x 182..192
  Camera camera = planCamera();
  camera.target = {180.0f, 0.0f, 120.0f};
  camera.orthoHalfHeight = 20.0f;  // 10 px a metre, (180, 120) in the middle
  OffscreenTarget target;
  r.targetFramebuffer = target.framebuffer();
  r.render(camera, kShotWidth, kShotHeight, net, cache, linework(false), highlight, nullptr);
  r.targetFramebuffer = 0;
  ASSERT_GT(cache.roads.size() + cache.junctions.size(), 600u);
  EXPECT_TRUE(r.chunked);
  const RgbaImage plan = target.read();
  const auto px = [](float x) { return int(320.0f + 10.0f * (x - 180.0f)); };
  EXPECT_TRUE(near(pixelAt(plan, px(173.0f), 200), {197, 202, 212, 255}, 2));  // selected
  EXPECT_TRUE(near(pixelAt(plan, px(187.0f), 200), {217, 225, 240, 255}, 2));  // hovered
  const Rgba plain = pixelAt(plan, px(159.0f), 200);
  EXPECT_FALSE(near(plain, {197, 202, 212, 255}, 6));
  EXPECT_FALSE(near(plain, {217, 225, 240, 255}, 6));
  cache.releaseGpu();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Linework, LanesOfDifferentKindsOutlineAgainstEachOther) {
  // Two asphalt strips side by side, meeting at x = 0, drawn as the tool
  // preview over flat ground; plan view at 20 px a metre.
  Network net;
  smallGrid(net.terrain);
  Renderer& r = fixtureRenderer();
  GeoCache cache;
  cache.update(net);
  auto strips = [](glm::vec3 westTint, glm::vec3 eastTint) {
    MeshData preview;
    for (int side = 0; side < 2; ++side) {
      const float x0 = side == 0 ? -10.0f : 0.0f;
      const glm::vec3 tint = side == 0 ? westTint : eastTint;
      const auto base = uint32_t(preview.solid.vertices.size());
      for (glm::vec2 c :
           {glm::vec2(x0, -5), glm::vec2(x0 + 10, -5), glm::vec2(x0 + 10, 5), glm::vec2(x0, 5)})
        preview.solid.vertices.push_back({{c.x, 0.3f, c.y}, {0, 1, 0}, tint, 0.0f});
      for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) preview.solid.indices.push_back(base + i);
    }
    return preview;
  };
  Camera camera = planCamera();
  camera.orthoHalfHeight = 10.0f;
  OffscreenTarget target;
  r.targetFramebuffer = target.framebuffer();
  auto draw = [&](const MeshData& preview) {
    r.render(camera, kShotWidth, kShotHeight, net, cache, linework(false), {}, &preview);
    return target.read();
  };
  const glm::vec3 driving(1.0f), bus(0.9f, 0.5f, 0.5f);
  const RgbaImage differ = draw(strips(driving, bus));
  const RgbaImage same = draw(strips(driving, driving));
  r.targetFramebuffer = 0;
  cache.releaseGpu();

  const Rgba asphalt = {235, 237, 242, 255};  // (0.93, 0.94, 0.96) with half shading
  const Rgba ink = {26, 48, 92, 255};
  EXPECT_TRUE(near(pixelAt(differ, 300, 200), asphalt, 2));
  EXPECT_TRUE(near(pixelAt(differ, 340, 200), asphalt, 2));
  EXPECT_TRUE(near(pixelAt(differ, 319, 200), ink, 3) || near(pixelAt(differ, 320, 200), ink, 3));
  for (int x = 300; x < 340; ++x) EXPECT_TRUE(near(pixelAt(same, x, 200), asphalt, 2)) << x;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Linework, OutlinesFadeWithDistanceAndBelowTheCut) {
  // The outline where flat terrain meets the ground skirt (x = 96), seen
  // from above at the middle of the picture; its darker (skirt) pixel is
  // mix(skirt fill, ink, weight).
  Network net;
  smallGrid(net.terrain);
  Renderer& r = fixtureRenderer();
  GeoCache cache;
  cache.update(net);
  const struct {
    const char* name;
    float halfHeight;  // 10 px a metre at 20, 0.5 at 400
    bool clipOn;
    float clipY;
    Rgba want;
  } cases[] = {
      {"close: full ink", 20.0f, false, 0.0f, {26, 48, 92, 255}},
      {"0.5 px a metre: 35 %", 400.0f, false, 0.0f, {150, 160, 178, 255}},
      {"80 m below the cut: 30 %", 20.0f, true, 80.0f, {160, 168, 185, 255}},
      {"20 m below the cut: 66.6 %", 20.0f, true, 20.0f, {89, 106, 136, 255}},
  };
  OffscreenTarget target;
  r.targetFramebuffer = target.framebuffer();
  for (const auto& c : cases) {
    Camera camera = planCamera();
    camera.target = {96.0f, 0.0f, 0.0f};
    camera.orthoHalfHeight = c.halfHeight;
    RenderSettings settings = linework(false);
    settings.clipOn = c.clipOn;
    settings.clipY = c.clipY;
    r.render(camera, kShotWidth, kShotHeight, net, cache, settings, {}, nullptr);
    const RgbaImage plan = target.read();
    Rgba darkest = {255, 255, 255, 255};
    for (int x = 310; x < 330; ++x)
      if (pixelAt(plan, x, 200)[0] < darkest[0]) darkest = pixelAt(plan, x, 200);
    EXPECT_TRUE(near(darkest, c.want, 3)) << c.name;
  }
  r.targetFramebuffer = 0;
  cache.releaseGpu();
}
