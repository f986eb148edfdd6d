// Road chunks: when the map is chunked, which chunks are merged again, and
// how a highlighted member splits a chunk's draw.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "geometry/geo_cache.h"
#include "render/ui/renderer.h"
#include "support/gl_spy.h"
#include "support/render_fixtures.h"

using namespace tarvane;

namespace {

// A flat 4 m square of solid surface around (x, z).
MeshData square(float x, float z) {
  MeshData m;
  MeshVertex v;
  v.normal = {0, 1, 0};
  for (const auto& c : {glm::vec2(-2, -2), glm::vec2(2, -2), glm::vec2(2, 2), glm::vec2(-2, 2)}) {
    v.pos = {x + c.x, 0.0f, z + c.y};
    m.solid.vertices.push_back(v);
  }
  m.solid.indices = {0, 1, 2, 0, 2, 3};
  return m;
}

void putRoad(GeoCache& cache, uint32_t id, float x, float z, int32_t serial = 1) {
  RoadGeo& g = cache.roads[id];
  g.mesh = square(x, z);
  g.boundsMin = {x - 2, 0, z - 2};
  g.boundsMax = {x + 2, 0, z + 2};
  g.uploaded = true;
  g.serial = serial;
}

// Roads 1..count, ten to a 200 m cell along x.
GeoCache roadsInCells(uint32_t count) {
  GeoCache cache;
  for (uint32_t id = 1; id <= count; ++id)
    putRoad(cache, id, 200.0f * float((id - 1) / 10) + 10.0f * float((id - 1) % 10) + 50.0f, 50);
  return cache;
}

const FrustumPlanes kEverywhere = {glm::vec4(0, 0, 0, 1), glm::vec4(0, 0, 0, 1),
                                   glm::vec4(0, 0, 0, 1), glm::vec4(0, 0, 0, 1),
                                   glm::vec4(0, 0, 0, 1), glm::vec4(0, 0, 0, 1)};

// The colours announced for the draws of one normal pass.
std::vector<glm::vec4> runs(Renderer& r, const Highlight& h) {
  std::vector<glm::vec4> colours;
  r.drawChunkSolids(kEverywhere, h, false, [&](const glm::vec4& c) { colours.push_back(c); });
  glBindVertexArray(0);
  return colours;
}

const RoadChunk* chunkHolding(const Renderer& r, uint64_t id) {
  for (const auto& [key, chunk] : r.chunks)
    for (const ChunkMember& m : chunk.members)
      if (m.id == id) return &chunk;
  return nullptr;
}

void releaseChunks(Renderer& r) {
  GeoCache none;
  none.generation = r.chunkRevision + 1;
  r.updateChunks(none);
}

}  // namespace

TEST(Chunks, MoreThanSixHundredElementsAreChunked) {
  Renderer& r = fixtureRenderer();
  GeoCache exactly = roadsInCells(590);
  for (uint32_t node = 1; node <= 10; ++node) exactly.junctions[node].uploaded = true;
  exactly.generation = 100;
  r.updateChunks(exactly);
  EXPECT_FALSE(r.chunked);
  EXPECT_TRUE(r.chunks.empty());

  exactly.junctions[11].uploaded = true;
  exactly.generation = 101;
  r.updateChunks(exactly);
  EXPECT_TRUE(r.chunked);
  EXPECT_EQ(r.chunks.size(), 59u);  // ten roads a cell; surfaceless junctions merge nothing
  const RoadChunk* first = chunkHolding(r, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->members.size(), 10u);
  EXPECT_EQ(first->members[3].id, 4u);
  EXPECT_EQ(first->members[3].firstIndex, 18u);
  EXPECT_EQ(first->members[3].indexCount, 6u);
  EXPECT_EQ(first->solid.indexCount, 60);

  // Another map's cache that happens to count the same generation is
  // still another map.
  GeoCache other = roadsInCells(20);
  other.generation = 101;
  r.updateChunks(other);
  EXPECT_FALSE(r.chunked);
  r.updateChunks(exactly);
  EXPECT_TRUE(r.chunked);

  // Back to 600: every chunk goes.
  exactly.junctions.erase(11);
  exactly.generation = 102;
  r.updateChunks(exactly);
  EXPECT_FALSE(r.chunked);
  EXPECT_TRUE(r.chunks.empty());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Chunks, HighlightedMembersSplitTheDraw) {
  Renderer& r = fixtureRenderer();
  GeoCache cache = roadsInCells(601);
  // A junction surface in the first cell, after the roads in id order.
  cache.junctions[7].mesh = square(60, 60);
  cache.junctions[7].uploaded = true;
  cache.generation = 200;
  r.updateChunks(cache);
  ASSERT_TRUE(r.chunked);
  const size_t chunks = r.chunks.size();
  const glm::vec4 plain(0.0f), selected(1, 1, 1, 0.32f), hovered(1, 1, 1, 0.13f);

  // One draw a chunk, then the closing plain colour.
  EXPECT_EQ(runs(r, {}).size(), chunks + 1);

  // A selected road in the middle of its chunk: before, the road, after.
  Highlight h;
  h.selectedRoad = 5;
  GlSpy spy;
  std::vector<glm::vec4> colours = runs(r, h);
  EXPECT_EQ(spy.count("glDrawElements"), int(chunks + 2));
  EXPECT_EQ(colours.size(), chunks + 3);
  EXPECT_EQ(std::count(colours.begin(), colours.end(), selected), 1);
  EXPECT_EQ(colours.back(), plain);

  // The first member highlighted: two draws; hover and selection on
  // neighbours: three runs of different colours.
  h = {};
  h.selectedRoad = 1;
  EXPECT_EQ(runs(r, h).size(), chunks + 2);
  h.hoveredRoad = 2;
  colours = runs(r, h);
  EXPECT_EQ(colours.size(), chunks + 3);
  EXPECT_EQ(std::count(colours.begin(), colours.end(), hovered), 1);

  // Junctions are matched by their node id, roads never by it.
  h = {};
  h.selectedNode = 7;
  colours = runs(r, h);
  EXPECT_EQ(colours.size(), chunks + 2);  // the junction is the last member
  EXPECT_EQ(std::count(colours.begin(), colours.end(), selected), 1);

  // The shadow pass draws each chunk whole.
  int calls = 0;
  r.drawChunkSolids(kEverywhere, h, true, [&](const glm::vec4&) { ++calls; });
  EXPECT_EQ(calls, 1);
  releaseChunks(r);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Chunks, OnlyChangedCellsAreMergedAgain) {
  Renderer& r = fixtureRenderer();
  GeoCache cache = roadsInCells(605);
  cache.generation = 300;
  r.updateChunks(cache);
  std::map<uint64_t, uint64_t> hashes;
  for (const auto& [key, chunk] : r.chunks) hashes[key] = chunk.memberHash;

  // The same generation touches nothing, even with changed entries.
  putRoad(cache, 15, 1050, 50, 2);
  r.updateChunks(cache);
  EXPECT_EQ(chunkHolding(r, 15), chunkHolding(r, 11));

  // Road 15 was rebuilt in its place: only its chunk is merged again.
  putRoad(cache, 15, 250, 50, 2);
  cache.generation = 301;
  const uint32_t vao = chunkHolding(r, 15)->solid.vao;
  r.updateChunks(cache);
  int changed = 0;
  for (const auto& [key, chunk] : r.chunks) changed += chunk.memberHash != hashes[key];
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(chunkHolding(r, 15)->solid.vao, vao);  // buffers kept, contents replaced

  // Road 15 moves into the cell of road 51: it leaves its chunk and joins that one.
  putRoad(cache, 15, 1050, 50, 3);
  cache.generation = 302;
  r.updateChunks(cache);
  EXPECT_EQ(chunkHolding(r, 11)->members.size(), 9u);
  EXPECT_EQ(chunkHolding(r, 15), chunkHolding(r, 51));
  EXPECT_EQ(chunkHolding(r, 51)->members.size(), 11u);

  // A cell that loses its only members is removed.
  const size_t before = r.chunks.size();
  for (uint32_t id = 601; id <= 605; ++id) cache.roads.erase(id);
  cache.junctions[1].uploaded = true;
  cache.junctions[2].uploaded = true;  // still above 600 elements
  cache.generation = 303;
  r.updateChunks(cache);
  ASSERT_TRUE(r.chunked);
  EXPECT_EQ(r.chunks.size(), before - 1);
  releaseChunks(r);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Chunks, FarChunksDrawTheirSurfaceWithoutPaint) {
  Renderer& r = fixtureRenderer();
  GeoCache cache = roadsInCells(601);
  // Two painted quads a road: a chunk's paint draw has 120 indices.
  for (auto& [id, geo] : cache.roads) {
    DecalVertex d;
    d.normal = {0, 1, 0};
    for (const MeshVertex& v : geo.mesh.solid.vertices) {
      d.pos = v.pos + glm::vec3(0, 0.02f, 0);
      geo.mesh.paint.vertices.push_back(d);
    }
    geo.mesh.paint.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  }
  cache.generation = 400;
  Network net;
  smallGrid(net.terrain);
  OffscreenTarget target(64, 40);
  r.targetFramebuffer = target.framebuffer();
  RenderSettings settings;
  settings.shadows = false;
  struct Case {
    float distance;
    bool paint;
  };
  for (const Case c : {Case{3000.0f, false}, Case{2000.0f, true}}) {
    Camera camera;
    camera.target = {295, 0, 50};  // the chunk of roads 11..20
    camera.fov = glm::radians(2.0f);
    camera.pitch = glm::radians(60.0f);
    camera.distance = c.distance;
    GlSpy spy;
    r.render(camera, 64, 40, net, cache, settings, {}, nullptr);
    auto draws = [&](const char* call) {
      return std::count(spy.calls().begin(), spy.calls().end(), call);
    };
    EXPECT_EQ(draws("glDrawElements(60)"), 1) << c.distance;  // the solid
    EXPECT_EQ(draws("glDrawElements(120)"), c.paint ? 1 : 0) << c.distance;
  }
  r.targetFramebuffer = 0;
  releaseChunks(r);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
