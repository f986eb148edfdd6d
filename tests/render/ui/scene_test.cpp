// Pictures of the fixture maps in the 3D look and the plan view, compared
// with committed references, and the highlight of a selected road.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include "geometry/geo_cache.h"
#include "render/line_mesh.h"
#include "render/ui/renderer.h"
#include "render/ui/test_paths.h"
#include "support/pixels.h"
#include "support/render_fixtures.h"

using namespace tarvane;

namespace {

// Draws one frame of the map into a 640 x 400 picture.
RgbaImage shot(const Network& net, GeoCache& cache, const Camera& camera,
               const RenderSettings& settings = {}, const Highlight& highlight = {}) {
  Renderer& r = fixtureRenderer();
  OffscreenTarget target;
  r.targetFramebuffer = target.framebuffer();
  r.render(camera, kShotWidth, kShotHeight, net, cache, settings, highlight, nullptr);
  r.targetFramebuffer = 0;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  return target.read();
}

Rgba probe(const RgbaImage& image, const glm::vec3& world);

int luma(const Rgba& p) { return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000; }

}  // namespace

TEST(Scene, StreetMapIn3D) {
  StreetFixture f = streetMap();
  GeoCache cache = uploadedCache(f.net);
  const RgbaImage image = shot(f.net, cache, perspectiveCamera());
  writeTestOutput(image, "3d_street");
  expectMatchesReference(image, kReferences + "3d_street.png", "3d_street");
  cache.releaseGpu();
}

TEST(Scene, StreetMapInPlanView) {
  StreetFixture f = streetMap();
  GeoCache cache = uploadedCache(f.net);
  const RgbaImage image = shot(f.net, cache, planCamera());
  writeTestOutput(image, "plan_street");
  expectMatchesReference(image, kReferences + "plan_street.png", "plan_street");
  cache.releaseGpu();
}

TEST(Scene, HillAndLakeIn3D) {
  Network net = hillAndLakeMap();
  GeoCache cache = uploadedCache(net);
  const RgbaImage image = shot(net, cache, perspectiveCamera());
  writeTestOutput(image, "3d_terrain");
  expectMatchesReference(image, kReferences + "3d_terrain.png", "3d_terrain");
  cache.releaseGpu();
}

namespace {

// Mean colour of the 5 x 5 pixels around where a world point lands.
Rgba probe(const RgbaImage& image, const glm::vec3& world) {
  const Renderer& r = fixtureRenderer();
  const glm::vec4 clip = r.proj * r.view * glm::vec4(world, 1.0f);
  const int cx = int((clip.x / clip.w * 0.5f + 0.5f) * float(image.width));
  const int cy = int((0.5f - clip.y / clip.w * 0.5f) * float(image.height));
  Rgba sum{0, 0, 0, 0};
  for (int y = cy - 2; y <= cy + 2; ++y)
    for (int x = cx - 2; x <= cx + 2; ++x)
      for (int c = 0; c < 4; ++c) sum[size_t(c)] += pixelAt(image, x, y)[size_t(c)];
  for (int& c : sum) c /= 25;
  return sum;
}

}  // namespace

TEST(Scene, SkyOnTopRoadsDarkerThanGrassSelectionBrighter) {
  StreetFixture f = streetMap();
  GeoCache cache = uploadedCache(f.net);
  RenderSettings settings;
  settings.grid = false;
  const RgbaImage plain = shot(f.net, cache, perspectiveCamera(), settings);
  for (int x = 0; x < kShotWidth; x += 40) {
    const Rgba sky = pixelAt(plain, x, 3);
    EXPECT_GT(sky[2], sky[0] + 20) << x;
    EXPECT_GT(sky[2], 150) << x;
  }
  const glm::vec3 road(-30.0f, 0.05f, 56.8f), grass(-45.0f, 0.0f, 30.0f);
  // Grey asphalt against green grass.
  const Rgba asphalt = probe(plain, road), green = probe(plain, grass);
  EXPECT_LT(std::abs(asphalt[0] - asphalt[1]), 12);
  EXPECT_GT(green[1], green[2] + 20);

  Highlight selected;
  selected.selectedRoad = f.straight;
  selected.hoveredRoad = f.straight;  // selection wins
  const RgbaImage lit = shot(f.net, cache, perspectiveCamera(), settings, selected);
  // A white mix of 0.32 over the road, the grass as it was.
  EXPECT_GT(luma(probe(lit, road)), luma(probe(plain, road)) + 30);
  EXPECT_NEAR(luma(probe(lit, grass)), luma(probe(plain, grass)), 2);
  Highlight hovered;
  hovered.hoveredRoad = f.straight;
  const RgbaImage hover = shot(f.net, cache, perspectiveCamera(), settings, hovered);
  EXPECT_GT(luma(probe(hover, road)), luma(probe(plain, road)) + 8);
  EXPECT_LT(luma(probe(hover, road)), luma(probe(lit, road)) - 8);
  cache.releaseGpu();
}

TEST(Scene, GuideLinesShowOverTheGroundAndHideUnderTheDeck) {
  StreetFixture f = streetMap();
  GeoCache cache = uploadedCache(f.net);
  // A red band 1 m over the ground, passing under the raised road at z = -55.
  LineMesh lines;
  lines.positions = {{-35, 1, -75}, {-25, 1, -75}, {-25, 1, -35}, {-35, 1, -35}};
  lines.colours.assign(4, glm::vec4(1, 0, 0, 1));
  lines.indices = {0, 1, 2, 0, 2, 3};
  Renderer& r = fixtureRenderer();
  r.guideLines = &lines;
  RenderSettings settings;
  settings.shadows = false;
  const RgbaImage image = shot(f.net, cache, planCamera(), settings);
  r.guideLines = nullptr;
  const Rgba open = probe(image, {-30, 1, -42});
  EXPECT_GT(open[0], 200);
  EXPECT_LT(open[1], 40);
  const Rgba deck = probe(image, {-30, 7, -55});
  EXPECT_LT(deck[0], 160);
  EXPECT_NEAR(deck[0], deck[1], 12);  // grey road, no red
  cache.releaseGpu();
}

TEST(Scene, TunnelThroughTheHill) {
  Network net = hillAndLakeMap();
  const uint32_t road = net.addRoad(net.addNode({-90, 0, -30}), net.addNode({95, 0, -30}),
                                    presetProfile("2-lane street"));
  Tunnel tunnel;
  tunnel.id = net.nextId++;
  tunnel.road = road;
  tunnel.s0 = 80.0f;  // from where the hill's foot is 0.5 m high
  tunnel.s1 = 170.0f;
  net.tunnels.push_back(tunnel);
  GeoCache cache = uploadedCache(net);
  ASSERT_EQ(cache.tunnels.size(), 1u);
  Camera camera;
  camera.target = {0, 2, -30};
  camera.yaw = glm::radians(-70.0f);  // from the west, a little off the road
  camera.pitch = glm::radians(20.0f);
  camera.distance = 60.0f;
  const RgbaImage image = shot(net, cache, camera);
  expectMatchesReference(image, kReferences + "3d_tunnel.png", "3d_tunnel");
  // Just inside the portal the hill's foot stands 1 m over the road: cut
  // out, the grey road shows instead of the green ground.
  const Rgba inside = probe(image, {-5.0f, 0.1f, -31.7f});
  EXPECT_LT(std::abs(inside[0] - inside[1]), 12);
  EXPECT_LT(inside[1], inside[2] + 12);
  cache.releaseGpu();
}
