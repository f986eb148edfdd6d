// The frame: sun, shadow pass key, empty windows, the ground skirt and the
// tunnel cut.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <functional>

#include "geometry/geo_cache.h"
#include "render/line_mesh.h"
#include "render/ui/renderer.h"
#include "support/gl_spy.h"
#include "support/pixels.h"
#include "support/render_fixtures.h"

using namespace tarvane;

// Checks how a frame is put together, partly by rendering small scenes and comparing pass
// counters, state keys, GL calls, matrices and pixels, partly by calling the helpers for the
// skirt, tunnel, frustum and tile choice directly. A rendering test fills a GeoCache from a
// network, points the borrowed renderer at an off-screen framebuffer and calls render. That
// renderer outlives the test, so counters are compared as differences, and a test that lends it a
// framebuffer or guide lines takes them back before its locals go. The cache's GPU data is
// released before the closing glGetError check, so errors raised by the release are caught too.
TEST(Frame, ShadowPassOnlyWhenTheKeyChanges) {
  Renderer& r = fixtureRenderer();
  StreetFixture f = streetMap();
  GeoCache cache;
  cache.update(f.net);
  OffscreenTarget target(64, 40);
  r.targetFramebuffer = target.framebuffer();
  RenderSettings settings;
  Camera camera = perspectiveCamera();

  r.render(camera, 64, 40, f.net, cache, settings, {}, nullptr);
  // The counter keeps running across tests on this renderer, so later checks are relative to this
  // value and not to zero.
  const uint64_t first = r.shadowPasses;
  // Orbiting around the same target at the same distance keeps the light.
  camera.yaw += 0.7f;
  camera.pitch += 0.1f;
  r.render(camera, 64, 40, f.net, cache, settings, {}, nullptr);
  EXPECT_EQ(r.shadowPasses, first);

  // The cut is part of the shadow key: turning it on costs one pass, and moving it from 30 to 31
  // costs another.
  settings.clipOn = true;
  settings.clipY = 30.0f;
  r.render(camera, 64, 40, f.net, cache, settings, {}, nullptr);
  EXPECT_EQ(r.shadowPasses, first + 1);
  settings.clipY = 31.0f;
  r.render(camera, 64, 40, f.net, cache, settings, {}, nullptr);
  EXPECT_EQ(r.shadowPasses, first + 2);

  // A tool preview forces the pass and leaves no key behind.
  MeshData preview = cache.roads.at(f.stem).mesh;
  // Two identical preview frames add two passes, from first + 2 to first + 4, so nothing is reused
  // between them.
  r.render(camera, 64, 40, f.net, cache, settings, {}, &preview);
  r.render(camera, 64, 40, f.net, cache, settings, {}, &preview);
  EXPECT_EQ(r.shadowPasses, first + 4);
  EXPECT_EQ(r.shadowStateKey, 0u);

  // The key is zero at this point, yet no pass may run: with shadows off, a missing key alone must
  // not trigger one.
  settings.shadows = false;
  r.render(camera, 64, 40, f.net, cache, settings, {}, nullptr);
  EXPECT_EQ(r.shadowPasses, first + 4);
  r.targetFramebuffer = 0;
  cache.releaseGpu();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A frame asking for the picture already in the multisampled target only
// blits it again; whatever the colour pass reads, changed, draws anew.
TEST(Frame, AnUnchangedFrameBlitsTheLastPictureAgain) {
  Renderer& r = fixtureRenderer();
  StreetFixture f = streetMap();
  GeoCache cache;
  cache.update(f.net);
  OffscreenTarget target(64, 40);
  r.targetFramebuffer = target.framebuffer();
  RenderSettings settings;
  Camera camera = perspectiveCamera();
  LineMesh lines;
  // The renderer holds only a pointer to this local, so it has to be cleared before the test ends.
  r.guideLines = &lines;
  // Returns how many scene passes one render call added: 1 means the picture was drawn, 0 that the
  // previous one was reused. Camera, settings and lines are captured by reference, so edits made
  // between calls take effect in the next frame.
  auto frame = [&](const Highlight& highlight = {}, const MeshData* preview = nullptr) {
    const uint64_t before = r.scenePasses;
    r.render(camera, 64, 40, f.net, cache, settings, highlight, preview);
    return r.scenePasses - before;
  };

  // The count is not checked here, because it depends on what the renderer drew before this test.
  frame();
  const RgbaImage drawn = target.read();
  EXPECT_EQ(frame(), 0u);
  // The reused picture is the one a fresh pass draws.
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  // The target is wiped to magenta first, so matching pixels can only come from a new blit and not
  // from what the earlier frame left there. The bind is explicit because glClear acts on whichever
  // framebuffer is bound.
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(frame(), 0u);
  EXPECT_EQ(target.read().pixels, drawn.pixels);

  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  MeshData preview = cache.roads.at(f.stem).mesh;
  GpuMesh uploaded;
  // The changes pile up and none is undone, so the order matters: the two entries after "guide
  // line" edit vertices which that entry creates.
  const Change changes[] = {
      {"camera", [&] { camera.yaw += 0.2f; }},
      {"sun", [&] { settings.sunElevation = 30.0f; }},
      {"shadows", [&] { settings.shadows = false; }},
      {"grid", [&] { settings.gridSize = 5.0f; }},
      {"clip", [&] { settings.clipOn = true, settings.clipY = 20.0f; }},
      {"guide line",
       [&] {
         // The later entries change one value in place while the array sizes stay at 3, so a key
         // built from sizes alone would miss them.
         lines.positions.assign(3, glm::vec3(1.0f));
         lines.colours.assign(3, glm::vec4(1.0f));
         lines.indices = {0, 1, 2};
       }},
      {"guide line moved", [&] { lines.positions[1].x = 4.0f; }},
      {"line colour", [&] { lines.colours[2].a = 0.5f; }},
      {"a mesh uploaded",
       [&] {
         const std::vector<MeshVertex> v(3);
         const std::vector<uint32_t> i = {0, 1, 2};
         // This mesh is never handed to the renderer or the cache; an upload anywhere is enough to
         // make the next frame draw.
         uploaded.upload(v, i);
       }},
  };
  // The first frame must notice the change and the second must not, which shows that the new state
  // was stored as well as detected.
  for (const Change& c : changes) {
    c.apply();
    EXPECT_EQ(frame(), 1u) << c.what;
    EXPECT_EQ(frame(), 0u) << c.what << ", then unchanged";
  }
  Highlight selected;
  selected.selectedRoad = f.stem;
  EXPECT_EQ(frame(selected), 1u);
  EXPECT_EQ(frame(selected), 0u);
  // Dropping the highlight returns to a state drawn earlier, but only the latest picture is kept,
  // so it has to be drawn again.
  EXPECT_EQ(frame(), 1u);

  // The clock moves the water only: without water it draws nothing new.
  settings.time += 1.0f;
  EXPECT_EQ(frame(), 0u);

  // A tool's ghost is uploaded anew each frame: every frame is drawn.
  EXPECT_EQ(frame({}, &preview), 1u);
  EXPECT_EQ(frame({}, &preview), 1u);
  // With no key left behind, the plain frame that follows is drawn anew and cannot show a picture
  // with the ghost in it.
  EXPECT_EQ(r.sceneStateKey, 0u);
  EXPECT_EQ(frame(), 1u);

  uploaded.release();
  r.guideLines = nullptr;
  r.targetFramebuffer = 0;
  cache.releaseGpu();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A new size costs two storage calls and a repeated size none. Going back to 64 x 40 allocates
// again, since the storage for the earlier size is not kept.
TEST(Frame, ResizingReallocatesTheMultisampledTargetOnce) {
  Renderer& r = fixtureRenderer();
  Network net;
  smallGrid(net.terrain);
  GeoCache cache = uploadedCache(net);
  OffscreenTarget target(64, 40);
  r.targetFramebuffer = target.framebuffer();
  RenderSettings settings;
  settings.shadows = false;
  const int sizes[][2] = {{48, 30}, {48, 30}, {64, 40}, {64, 40}};
  const int expected[] = {2, 0, 2, 0};  // colour and depth storage
  for (int i = 0; i < 4; ++i) {
    // A new spy in each round limits the count to a single render call.
    GlSpy spy;
    r.render(perspectiveCamera(), sizes[i][0], sizes[i][1], net, cache, settings, {}, nullptr);
    EXPECT_EQ(spy.count("glRenderbufferStorageMultisample"), expected[i]) << i;
  }
  r.targetFramebuffer = 0;
  cache.releaseGpu();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Frame, SunAndMatricesAlsoForAnEmptyWindow) {
  Renderer& r = fixtureRenderer();
  Network net;
  smallGrid(net.terrain);
  GeoCache cache;
  cache.update(net);
  RenderSettings settings;
  settings.sunAzimuth = 90.0f;
  settings.sunElevation = 90.0f;
  const Camera camera = perspectiveCamera();
  // Height zero leaves nothing to draw, but the sun and the matrices must still be set.
  r.render(camera, 640, 0, net, cache, settings, {}, nullptr);
  EXPECT_NEAR(r.sunDir.y, 1.0f, 1e-6f);
  // The zero height counts as one in the aspect ratio, 640 / 1 = 640, which avoids a division by
  // zero.
  const glm::mat4 expected = camera.projection(640.0f);
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(r.proj[c][k], expected[c][k]);
  EXPECT_FLOAT_EQ(r.pixelsPerMetre, 0.0f);

  // Straight overhead sun: the light looks down with another up vector.
  OffscreenTarget target(32, 20);
  r.targetFramebuffer = target.framebuffer();
  r.render(camera, 32, 20, net, cache, settings, {}, nullptr);
  r.targetFramebuffer = 0;
  // An up vector parallel to the light's direction would give a zero cross product, and
  // normalising that fills the matrix with NaN.
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(r.lightViewProj[c][k]));
  cache.releaseGpu();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Frame, GroundSkirtLeavesOutRectanglesWithoutArea) {
  struct Case {
    const char* what;
    glm::vec4 extent;
    size_t quads;
  };
  // Extents are min x, min z, max x, max z. The skirt reaches 4000 m from the origin, so a grid
  // out to 4096 m in x but only 100 m in z loses its west and east strips and keeps two.
  const Case cases[] = {
      {"grid inside the reach", {-512, -512, 512, 512}, 4},
      {"grid reaching past it on every side", {-4096, -4096, 4096, 4096}, 0},
      {"grid past it in x only", {-4096, -100, 4096, 100}, 2},
      {"grid touching it exactly", {-4000, -4000, 4000, 4000}, 0},
      {"grid wholly beyond it", {5000, 5000, 6000, 6000}, 2},
  };
  for (const Case& c : cases) {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    buildGroundSkirt(c.extent, vertices, indices);
    EXPECT_EQ(vertices.size(), 4 * c.quads) << c.what;
    // A wrong count stops the test here, because the loop below indexes by the expected number of
    // quads.
    ASSERT_EQ(indices.size(), 6 * c.quads) << c.what;
    for (size_t q = 0; q < c.quads; ++q) {
      const MeshVertex* v = &vertices[4 * q];
      // Corners (xa, za), (xb, za), (xb, zb), (xa, zb) with xa < xb, za < zb.
      EXPECT_LT(v[0].pos.x, v[1].pos.x) << c.what;
      EXPECT_LT(v[1].pos.z, v[2].pos.z) << c.what;
      EXPECT_FLOAT_EQ(v[0].pos.y, -0.04f);
      EXPECT_EQ(v[0].material, 2.0f);
      // Quads share no vertices, so the last index of quad 1 is 4 + 3 = 7, its fourth corner.
      EXPECT_EQ(indices[6 * q + 5], uint32_t(4 * q + 3));
    }
  }
  // The usual four: south, north, west, east, each stopping at the grid.
  std::vector<MeshVertex> v;
  std::vector<uint32_t> i;
  buildGroundSkirt({-100, -50, 200, 80}, v, i);
  ASSERT_EQ(v.size(), 16u);
  // With four vertices per strip, v[2] is the south strip's far corner, v[4] starts the north,
  // v[9] is the west strip's second corner and v[12] starts the east.
  EXPECT_EQ(v[2].pos, glm::vec3(4000, -0.04f, -50));
  EXPECT_EQ(v[4].pos, glm::vec3(-4000, -0.04f, 80));
  EXPECT_EQ(v[9].pos, glm::vec3(-100, -0.04f, -50));
  EXPECT_EQ(v[12].pos, glm::vec3(200, -0.04f, -50));
}

TEST(Frame, TunnelCutSegmentsAndCaps) {
  auto tunnel = [](size_t points) {
    TunnelGeo t;
    for (size_t i = 0; i < points; ++i) t.axis.push_back({float(i) * 2.0f, 0.0f, 0.0f});
    t.radius = 5.0f;
    t.minX = -6;
    t.maxX = float(points) * 2 + 6;
    t.minZ = -6;
    t.maxZ = 6;
    return t;
  };
  // A segment spans up to four axis steps. Nine points 2 m apart make eight steps, so two
  // segments: x 0 to 8 and 8 to 16. The start's w holds the radius widened by 0.55, and a range
  // holds the first segment and the count.
  const TunnelUniforms nine = collectTunnelUniforms({tunnel(9)});
  ASSERT_EQ(nine.segStart.size(), 2u);
  EXPECT_EQ(nine.segStart[0], glm::vec4(0, 0, 0, 5.55f));
  EXPECT_EQ(nine.segEnd[0], glm::vec4(8, 0, 0, 0));
  EXPECT_EQ(nine.segStart[1], glm::vec4(8, 0, 0, 5.55f));
  EXPECT_EQ(nine.segEnd[1], glm::vec4(16, 0, 0, 0));
  EXPECT_EQ(nine.ranges[0], glm::ivec2(0, 2));

  // Six points give a full segment and a one-step remainder, x 8 to 10. The single point gives
  // none, so the third tunnel also starts at segment 2.
  const TunnelUniforms six = collectTunnelUniforms({tunnel(6), tunnel(1), tunnel(2)});
  ASSERT_EQ(six.segStart.size(), 3u);
  EXPECT_EQ(six.segEnd[1], glm::vec4(10, 0, 0, 0));  // 4-5
  EXPECT_EQ(six.ranges[1], glm::ivec2(2, 0));        // too short to cut, still boxed
  EXPECT_EQ(six.ranges[2], glm::ivec2(2, 1));

  // The 33rd tunnel is not cut out: its terrain stays closed.
  const TunnelUniforms many = collectTunnelUniforms(std::vector<TunnelGeo>(33, tunnel(3)));
  EXPECT_EQ(many.boxes.size(), kMaxTunnelBoxes);
  // Long tubes stop at the segment cap.
  const TunnelUniforms longOnes = collectTunnelUniforms(std::vector<TunnelGeo>(3, tunnel(400)));
  // 400 points make 399 steps, hence 100 segments per tunnel. Two tunnels are enough to reach the
  // cap, and the third gets no box.
  EXPECT_EQ(longOnes.segStart.size(), kMaxTunnelSegments);
  EXPECT_EQ(longOnes.boxes.size(), 2u);
}

TEST(Frame, FrustumAndTileDetail) {
  const Camera camera = perspectiveCamera();
  const FrustumPlanes planes = frustumPlanes(camera.projection(1.6f) * camera.view());
  EXPECT_TRUE(boxInFrustum(planes, {-1, -1, -1}, {1, 1, 1}));
  // Minimum above maximum marks bounds that were never filled in; such a box is rejected although
  // it surrounds the same visible spot as the one above.
  EXPECT_FALSE(boxInFrustum(planes, {1, 1, 1}, {-1, -1, -1}));  // never computed
  EXPECT_FALSE(boxInFrustum(planes, {-1, -1, 9000}, {1, 1, 9001}));
  EXPECT_FALSE(
      boxInFrustum(planes, camera.eye() + glm::vec3(0, 50, 0), camera.eye() + glm::vec3(1, 51, 1)));

  Renderer r;
  r.eye = {0, 10, 0};
  GeoCache cache;
  cache.groundTiles.resize(2);
  cache.groundLodTiles.resize(2);
  for (GpuMesh* m : {&cache.groundTiles[0], &cache.groundTiles[1]}) {
    m->indexCount = 6;
    m->boundsMin = {1000, 0, 0};
    m->boundsMax = {1100, 0, 100};
  }
  cache.groundLodTiles[0].indexCount = 6;  // tile 1's coarse mesh is empty
  // The tile starts 1000 m from the eye, far enough for the coarse mesh. Tile 1 is just as far but
  // falls back to its full mesh, as an empty one would leave a hole.
  EXPECT_EQ(&r.terrainTileMesh(cache, 0, 2.0f), &cache.groundLodTiles[0]);
  EXPECT_EQ(&r.terrainTileMesh(cache, 1, 2.0f), &cache.groundTiles[1]);
  // Now the tile's edge is only 10 m away, so full detail is needed.
  r.eye = {990, 10, 0};
  EXPECT_EQ(&r.terrainTileMesh(cache, 0, 2.0f), &cache.groundTiles[0]);
  // Plan view: coarse below 0.75 px per cell.
  r.topView = true;
  // Cells are 2 m wide: 0.3 px a metre gives 0.6 px per cell, below the limit, and 0.4 gives 0.8,
  // above it. The eye is still close to the tile, so in plan view the scale decides and not the
  // distance.
  r.pixelsPerMetre = 0.3f;
  EXPECT_EQ(&r.terrainTileMesh(cache, 0, 2.0f), &cache.groundLodTiles[0]);
  r.pixelsPerMetre = 0.4f;
  EXPECT_EQ(&r.terrainTileMesh(cache, 0, 2.0f), &cache.groundTiles[0]);
}

TEST(Frame, NoSkirtOverAGridReachingPastTheSkirt) {
  // 2049 x 2049 samples 4 m apart: -4096 .. 4096 m, past the skirt's 4000 m.
  Network net;
  Terrain& t = net.terrain;
  t.resX = t.resZ = 2049;
  t.cell = 4.0f;
  t.originX = t.originZ = -4096.0f;
  GeoCache cache = uploadedCache(net);
  Renderer& r = fixtureRenderer();
  OffscreenTarget target;
  r.targetFramebuffer = target.framebuffer();
  RenderSettings semantic;
  semantic.semantic = true;
  // Semantic colours are flat, so pixels can be compared exactly, without a tolerance.
  const Rgba skirt{81, 0, 81, 255}, terrain{152, 251, 152, 255};

  // Far views onto the grid's west edge and south-east corner, where an
  // inverted rectangle would lie 4 cm under the terrain and fight it.
  Camera west;
  west.target = {-4020.0f, 0.0f, 0.0f};
  west.yaw = glm::radians(-90.0f);  // eye to the west, outside the grid
  west.pitch = glm::radians(25.0f);
  west.distance = 1800.0f;
  Camera corner = west;
  corner.target = {4030.0f, 0.0f, 4030.0f};
  corner.yaw = glm::radians(225.0f);  // eye towards the grid's inside
  for (const Camera& camera : {west, corner}) {
    r.render(camera, kShotWidth, kShotHeight, net, cache, semantic, {}, nullptr);
    const RgbaImage image = target.read();
    // Uses the matrices the renderer stored for the frame just read, so the rays match that
    // picture.
    const glm::mat4 inverse = glm::inverse(r.proj * r.view);
    int insideGrid = 0, skirtInside = 0;
    for (int y = 0; y < kShotHeight; y += 2)
      for (int x = 0; x < kShotWidth; x += 2) {
        // Where the pixel's ray meets the level ground.
        const float nx = (float(x) + 0.5f) / kShotWidth * 2 - 1;
        // Image rows run downwards and clip space y upwards, hence the flip; the half puts the ray
        // through the pixel's centre.
        const float ny = 1 - (float(y) + 0.5f) / kShotHeight * 2;
        // Clip depths -1 and 1 give the ray's points on the near and far planes, which need the
        // division by w before use.
        glm::vec4 a = inverse * glm::vec4(nx, ny, -1, 1), b = inverse * glm::vec4(nx, ny, 1, 1);
        const glm::vec3 p0 = glm::vec3(a) / a.w, p1 = glm::vec3(b) / b.w;
        if (p1.y >= p0.y) continue;  // sky
        // Solves for height zero along the ray: from y 10 down to y -30 the fraction is 10 / 40 =
        // 0.25.
        const glm::vec3 hit = p0 + (p1 - p0) * (p0.y / (p0.y - p1.y));
        // Stops 6 m short of the grid's edge but keeps the band beyond 4000 m, where an inverted
        // rectangle would show.
        if (std::abs(hit.x) > 4090.0f || std::abs(hit.z) > 4090.0f) continue;
        if (glm::length(hit - camera.eye()) > 5500.0f) continue;  // near the far plane
        ++insideGrid;
        const Rgba p = pixelAt(image, x, y);
        skirtInside += p == skirt;
        EXPECT_TRUE(p == terrain || p == skirt) << x << ", " << y;
      }
    // Guards against a view that misses the grid, for which the zero count below would pass
    // without testing anything.
    EXPECT_GT(insideGrid, 10000);
    EXPECT_EQ(skirtInside, 0);
  }
  r.targetFramebuffer = 0;
  cache.releaseGpu();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Frame, TunnelUniformsReachTheGroundProgram) {
  Renderer& r = fixtureRenderer();
  GeoCache cache;
  TunnelGeo t;
  for (int i = 0; i < 9; ++i) t.axis.push_back({float(i) * 2.0f, 3.0f, 1.0f});
  t.radius = 4.0f;
  t.minX = -5;
  t.minZ = -4;
  t.maxX = 21;
  t.maxZ = 6;
  cache.tunnels.assign(33, t);
  const GLuint p = r.solidProgram;
  // Uniform writes go to the program in use, so it has to be bound before setTunnelUniforms.
  glUseProgram(p);
  r.setTunnelUniforms(p, cache);
  GLint n = 0;
  glGetUniformiv(p, glGetUniformLocation(p, "uTunN"), &n);
  EXPECT_EQ(n, 32);  // the 33rd tunnel's ground stays closed
  GLint range[2] = {0, 0};
  glGetUniformiv(p, glGetUniformLocation(p, "uTunSeg[31]"), range);
  // Each tunnel has nine points and so two segments; tunnel 31 starts at 31 x 2 = 62 and ends with
  // segment 63, read below.
  EXPECT_EQ(range[0], 62);
  EXPECT_EQ(range[1], 2);
  GLfloat box[4] = {}, a[4] = {}, b[4] = {};
  glGetUniformfv(p, glGetUniformLocation(p, "uTunBox[31]"), box);
  EXPECT_EQ(glm::vec4(box[0], box[1], box[2], box[3]), glm::vec4(-5, -4, 21, 6));
  glGetUniformfv(p, glGetUniformLocation(p, "uTunA[63]"), a);
  glGetUniformfv(p, glGetUniformLocation(p, "uTunB[63]"), b);
  EXPECT_EQ(glm::vec4(a[0], a[1], a[2], a[3]), glm::vec4(8, 3, 1, 4.55f));
  EXPECT_EQ(glm::vec4(b[0], b[1], b[2], b[3]), glm::vec4(16, 3, 1, 0));

  cache.tunnels.clear();
  // A program keeps its uniforms between calls, so an empty list must still write the zero count,
  // or the old tunnels would go on being cut.
  r.setTunnelUniforms(p, cache);
  glGetUniformiv(p, glGetUniformLocation(p, "uTunN"), &n);
  EXPECT_EQ(n, 0);
  glUseProgram(0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
