// Paint cut into dashes and tiles with atlas coordinates and marking ids,
// the markings' meshes, and sign faces and backs.
#include "export/scene_paint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "export/marking_entities.h"
#include "export/scene_model.h"
#include "export/sensor_tables.h"
#include "geometry/geo_fixtures.h"
#include "model/catalog.h"

using namespace tarvane;
using Json = nlohmann::json;

namespace {

// The rectangle starts at 0, 0 with size 1, 1, so the exported coordinates equal the clamped ones
// inside the tile. Tests of a smaller atlas cell overwrite rect afterwards.
DecalVertex decal(vec3 pos, glm::vec2 uv, vec4 params, vec3 normal = vec3(0.0f, 1.0f, 0.0f)) {
  DecalVertex v;
  v.pos = pos;
  v.normal = normal;
  v.uv = uv;
  v.rect = vec4(0.0f, 0.0f, 1.0f, 1.0f);
  v.params = params;
  return v;
}

// One paint triangle along +x whose u is its x, v its z.
MeshData paintTriangle(float u0, float u1, vec4 params) {
  // Since u equals x, a cut at some u shows up at the same x in the exported positions, and a test
  // can state both ranges in one unit.
  MeshData mesh;
  mesh.paint.vertices = {decal(vec3(u0, 0, 0), {u0, 0}, params),
                         decal(vec3(u1, 0, 0), {u1, 0}, params),
                         decal(vec3(u1, 0, 1), {u1, 1}, params)};
  mesh.paint.indices = {0, 1, 2};
  return mesh;
}

// The pieces of a primitive by the fans emitPaintPolygon made: each piece's
// x range and u' range (the rectangle is the whole atlas, so u' is uv.x).
struct Piece {
  float x0, x1, u0, u1;
};
// Relies on each piece having vertices of its own, stored in a row. Indices 0 1 2 0 2 3 4 5 6 hold
// two pieces: the first starts at 0 and reaches vertex 3, the second starts at 4, where the
// leading index changes.
std::vector<Piece> pieces(const ExportPrimitive& prim) {
  std::vector<Piece> out;
  size_t i = 0;
  while (i < prim.indices.size()) {
    // A fan starts at its first vertex; its triangles all share it.
    const uint32_t f = prim.indices[i];
    // The ranges start inside out, so the first vertex sets both ends of each.
    Piece p{1e9f, -1e9f, 1e9f, -1e9f};
    uint32_t last = f;
    while (i < prim.indices.size() && prim.indices[i] == f) {
      last = std::max({last, prim.indices[i + 1], prim.indices[i + 2]});
      i += 3;
    }
    // The vertices from f to last belong to this piece alone, so the ranges don't mix with a
    // neighbour's.
    for (uint32_t v = f; v <= last; ++v) {
      p.x0 = std::min(p.x0, prim.positions[v].x);
      p.x1 = std::max(p.x1, prim.positions[v].x);
      p.u0 = std::min(p.u0, prim.uvs[v].x);
      p.u1 = std::max(p.u1, prim.uvs[v].x);
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace

TEST(ScenePaint, DashesAndTiles) {
  struct Case {
    const char* name;
    float u0, u1;
    vec4 params;
    std::vector<Piece> expected;
  };
  // With dash 3 and gap 6 the period is 9, so dashes start at 0, 9 and 18. The triangle from 4 to
  // 20 keeps 9..12 whole and 18..20, which ends after 2 of 3 units, hence u' up to 2/3. A tile of
  // 5 cuts 0..10 at 5, and u' starts again at 0. Without a period u is only clamped to 0..1, so
  // 4..20 becomes 1 throughout.
  const Case cases[] = {
      // The period from 0 ends its dash at 3, before the triangle begins.
      {"dash 3 gap 6", 4, 20, {0, 3, 6, 0}, {{9, 12, 0, 1}, {18, 20, 0, 2.0f / 3.0f}}},
      {"tile of 5 without gap", 0, 10, {5, 0, 0, 0}, {{0, 5, 0, 1}, {5, 10, 0, 1}}},
      {"uncut, u clamped", 4, 20, {0, 0, 0, 0}, {{4, 20, 1, 1}}},
      {"uncut below 1", -0.5f, 0.5f, {0, 0, 0, 0}, {{-0.5f, 0.5f, 0, 0.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshData mesh = paintTriangle(c.u0, c.u1, c.params);
    ExportPrimitive prim;
    // The range 0..3 is counted in indices, not triangles, and 7 is the marking id that each
    // vertex made from it must carry.
    addPaintRange(prim, mesh, 0, 3, 7.0f);
    const std::vector<Piece> got = pieces(prim);
    // Fatal, because the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x0, c.expected[i].x0, 1e-4f);
      EXPECT_NEAR(got[i].x1, c.expected[i].x1, 1e-4f);
      EXPECT_NEAR(got[i].u0, c.expected[i].u0, 1e-5f);
      EXPECT_NEAR(got[i].u1, c.expected[i].u1, 1e-5f);
    }
    // Vertices that the cuts added need the id as well, so the list is compared against the full
    // vertex count.
    EXPECT_EQ(prim.entityIds, std::vector<float>(prim.positions.size(), 7.0f));
    ASSERT_EQ(prim.normals.size(), prim.positions.size());
    for (const vec3& p : prim.positions) EXPECT_FLOAT_EQ(p.y, 0.015f);  // lifted along +y
  }
}

TEST(ScenePaint, RunsStopAtTheirEndAndTheIndexList) {
  MeshData mesh = paintTriangle(0, 1, vec4(0.0f));
  mesh.paint.indices = {0, 1, 2, 0, 2, 1, 0, 1};  // two triangles and a remainder
  // An end inside a triangle drops that triangle, so 5 gives one. An end past the list is held to
  // its 8 indices, so 100 gives two triangles and the last two indices are left out.
  for (auto [end, triangles] : {std::pair{3u, 1u}, {5u, 1u}, {6u, 2u}, {100u, 2u}}) {
    ExportPrimitive prim;
    addPaintRange(prim, mesh, 0, end, 1.0f);
    EXPECT_EQ(prim.indices.size(), triangles * 3) << end;
  }
}

TEST(ScenePaint, AtlasCellAndClampedV) {
  MeshData mesh = paintTriangle(0, 1, vec4(0.0f));
  // The rectangle is offset first, then size. The corner (1, 0) lands at 0.25 + 1 * 0.125 = 0.375
  // across and 0.5 down.
  for (DecalVertex& v : mesh.paint.vertices) v.rect = vec4(0.25f, 0.5f, 0.125f, 0.25f);
  // Clamped to 1, this v gives 0.5 + 1 * 0.25 = 0.75. Unclamped it would give 0.875, which lies in
  // the next cell of the atlas.
  mesh.paint.vertices[2].uv.y = 1.5f;
  ExportPrimitive prim;
  addPaintRange(prim, mesh, 0, 3, 0.0f);
  ASSERT_EQ(prim.uvs.size(), 3u);
  // These values are sums of powers of two, so floats hold them exactly and no tolerance is
  // needed.
  EXPECT_EQ(prim.uvs[0], vec2(0.25f, 0.5f));
  EXPECT_EQ(prim.uvs[1], vec2(0.375f, 0.5f));
  EXPECT_EQ(prim.uvs[2], vec2(0.375f, 0.75f));
}

TEST(ScenePaint, ClippedNormalsStayUnit) {
  // A triangle on a bend: the normals lean apart, so a blend is shorter.
  MeshData mesh = paintTriangle(0, 10, vec4(0, 1, 1, 0));
  // Halfway between this normal and the next the plain blend is (0, 0.71, 0), which is why a cut
  // has to normalise again.
  mesh.paint.vertices[0].normal = glm::normalize(vec3(-1, 1, 0));
  mesh.paint.vertices[1].normal = glm::normalize(vec3(1, 1, 0));
  mesh.paint.vertices[2].normal = glm::normalize(vec3(1, 1, 0));
  ExportPrimitive prim;
  addPaintRange(prim, mesh, 0, 3, 1.0f);
  // More than three normals prove that the dashes really cut the triangle. Otherwise the length
  // check would only see the unit normals put in above.
  ASSERT_GT(prim.normals.size(), 3u);
  for (const vec3& n : prim.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);

  const std::vector<PaintVertex> square = {{vec3(0), vec3(0, 1, 0), {0, 0}},
                                           {vec3(2, 0, 0), vec3(1, 0, 0), {2, 0}},
                                           {vec3(2, 0, 1), vec3(1, 0, 0), {2, 1}},
                                           {vec3(0, 0, 1), vec3(0, 1, 0), {0, 1}}};
  // False keeps the side below the limit. The square spans u 0..2, so the cut at 1 leaves the
  // corners at u 0 and adds one point on each of the two long edges, the first of them at index 1.
  const std::vector<PaintVertex> left = clipPolygonU(square, 1.0f, false);
  ASSERT_EQ(left.size(), 4u);
  EXPECT_EQ(left[1].uv, vec2(1, 0));
  EXPECT_EQ(left[1].pos, vec3(1, 0, 0));
  EXPECT_NEAR(glm::length(left[1].normal), 1.0f, 1e-6f);
  // True keeps the side above the limit. A cut past the far edge leaves nothing, and one exactly
  // on the near edge keeps all four corners without doubling any.
  EXPECT_EQ(clipPolygonU(square, 3.0f, true).size(), 0u);
  EXPECT_EQ(clipPolygonU(square, 0.0f, true).size(), 4u);
}

TEST(ScenePaint, MarkingsAndTheRest) {
  StraightRoad street(60.0f);
  GeoCache cache = windowlessCache();
  cache.update(street.net);
  // The decal layer by hand: 12 paint indices, a yellow centre line tagged
  // on indices 3..6, the rest untagged.
  MeshData& decals = cache.decals;
  // Replaced after cache.update(), so the decal layer holds just this triangle list while the road
  // keeps the lines the update gave it.
  decals = paintTriangle(0, 1, vec4(0.0f));
  decals.paint.indices = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
  MeshTag centre;
  centre.kind = 0;
  centre.yellow = 1;
  // The end is exclusive: the tag covers indices 3, 4 and 5, one triangle out of the four.
  centre.first = 3;
  centre.end = 6;
  decals.tags = {centre};

  ExportScene scene;
  const std::vector<uint32_t> roads = {street.road};
  const std::vector<uint32_t> nodes = {street.a, street.b};
  addScenePaint(scene, street.net, cache, "/assets", roads, nodes);
  ASSERT_TRUE(scene.materialsByKey.count("paint"));
  const ExportMaterial& paint = scene.materials[size_t(scene.materialsByKey.at("paint"))];
  const ExportMaterial& yellow = scene.materials[size_t(scene.materialsByKey.at("paint_yellow"))];
  EXPECT_EQ(paint.name, "Paint");
  EXPECT_EQ(yellow.name, "PaintYellow");
  EXPECT_EQ(paint.alphaMask, 1);
  // Both colours draw from one atlas and differ in their sensor label, so the texture index has to
  // be the same.
  EXPECT_EQ(paint.texture, yellow.texture);
  EXPECT_EQ(scene.images[size_t(paint.texture)].filePath,
            "/assets/City Street Kit/Textures/T_Street_Decals.png");
  EXPECT_EQ(paint.extras["sensor"]["material"], "road_paint_white");
  EXPECT_EQ(yellow.extras["sensor"]["material"], "road_paint_yellow");
  EXPECT_EQ(yellow.extras["semantic"]["class"], "road_line");

  // The street's own lines are entities, so nothing of the road is "other".
  const std::vector<MarkingEntity> entities = collectMarkingEntities(street.net, cache);
  // At least one line of the street and the tagged one, so that back() below is the decal layer's
  // and not the only entity.
  ASSERT_GE(entities.size(), 2u);
  const float centreId = float(entities.back().id);
  const ExportMesh& centreMesh =
      scene.meshes[size_t(scene.meshesByName.at("Markings_centre_line"))];
  const ExportPrimitive* yellowPrim = nullptr;
  for (const ExportPrimitive& p : centreMesh.primitives)
    if (p.material == scene.materialsByKey.at("paint_yellow")) yellowPrim = &p;
  ASSERT_NE(yellowPrim, nullptr);
  // The street's own centre line is yellow too; the decal layer's comes last.
  const std::vector<float>& ids = yellowPrim->entityIds;
  ASSERT_EQ(ids.size(), yellowPrim->positions.size());
  // Keeps ids.size() - 4 below from wrapping around, and proves that the street's line shares this
  // primitive.
  ASSERT_GT(ids.size(), 3u);
  // The tagged triangle gave the last three vertices. The vertex before them must carry another
  // id, or two markings would have run together.
  EXPECT_EQ(std::vector<float>(ids.end() - 3, ids.end()), std::vector<float>(3, centreId));
  EXPECT_NE(ids[ids.size() - 4], centreId);

  const ExportMesh& other = scene.meshes[size_t(scene.meshesByName.at("Markings_other"))];
  ASSERT_EQ(other.primitives.size(), 1u);
  EXPECT_EQ(other.primitives[0].material, scene.materialsByKey.at("paint"));
  EXPECT_EQ(other.primitives[0].indices.size(), 9u);  // runs 0..3 and 6..12
  // Id 0 stands for paint that belongs to no entity.
  EXPECT_EQ(other.primitives[0].entityIds, std::vector<float>(9, 0.0f));

  for (const ExportNode& node : scene.nodes) {
    ASSERT_EQ(node.name.rfind("Markings_", 0), 0u);
    // "Markings_" is nine characters long, so substr(9) leaves the kind: "Markings_centre_line"
    // gives "centre_line".
    EXPECT_EQ(node.extras, Json::parse(R"({"markingKind":")" + node.name.substr(9) +
                                       R"(","semantic":{"class":"road_line","tag":24}})"));
  }
}

TEST(ScenePaint, OtherMarkingsCoverWhatTheRunsLeave) {
  MeshData mesh = paintTriangle(0, 1, vec4(0.0f));
  mesh.paint.indices.assign(18, 0);
  for (size_t i = 0; i < 18; ++i) mesh.paint.indices[i] = uint32_t(i % 3);
  struct Case {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    size_t indices;
  };
  // The runs are half-open index ranges over 18 indices. In the second case 0..3, 6..9 and 12..18
  // stay uncovered, which is 3 + 3 + 6 = 12.
  const Case cases[] = {
      {{}, 18},                        // no runs: the whole mesh
      {{{9, 12}, {3, 6}}, 12},         // out of order
      {{{0, 9}, {3, 6}, {6, 18}}, 0},  // overlapping, all covered
      {{{0, 18}}, 0},
  };
  for (const Case& c : cases) {
    ExportScene scene;
    ExportMaterial paint;
    paint.name = "Paint";
    // The material is put in by hand under the key "paint", as addScenePaint, which adds it for a
    // whole scene, isn't called here.
    scene.addMaterial("paint", paint);
    addOtherMarkings(scene, mesh, c.runs);
    size_t n = 0;
    // Summed over whatever meshes there are, so a fully covered list passes whether it leaves an
    // empty mesh or none.
    for (const ExportMesh& m : scene.meshes)
      for (const ExportPrimitive& p : m.primitives) n += p.indices.size();
    EXPECT_EQ(n, c.indices) << c.runs.size();
  }
}

TEST(ScenePaint, SignFacesAndBacks) {
  MeshData mesh;
  DecalVertex face = decal(vec3(0), {0.5f, 2.0f}, vec4(0.0f), vec3(0, 0, 1));
  face.rect = vec4(0.5f, 0.25f, 0.25f, 0.125f);
  DecalVertex back = face;
  // w tells a back from a face: the vertices are otherwise alike but for the normal, and the
  // triangles are sorted into two primitives by it.
  back.params.w = 1.0f;
  back.normal = vec3(0, 0, -1);
  mesh.overlay.vertices = {face, face, face, back, back, back};
  // The seventh index starts no whole triangle and has to be dropped.
  mesh.overlay.indices = {0, 1, 2, 3, 5, 4, 0};
  ExportScene scene;
  // 3 and 4 are material indices that are passed on as they are, so the scene needs no materials
  // for this test.
  addSignTriangles(scene, mesh, 3, 4);
  ASSERT_EQ(scene.meshes.size(), 1u);
  EXPECT_EQ(scene.meshes[0].name, "Signs");
  ASSERT_EQ(scene.meshes[0].primitives.size(), 2u);
  const ExportPrimitive& faces = scene.meshes[0].primitives[0];
  EXPECT_EQ(faces.material, 3);
  EXPECT_EQ(scene.meshes[0].primitives[1].material, 4);
  EXPECT_EQ(faces.indices, (std::vector<uint32_t>{0, 1, 2}));
  // u is 0.5 + 0.5 * 0.25 = 0.625 and v is 0.25 + 2 * 0.125 = 0.5. With v clamped to 1 it would be
  // 0.375.
  EXPECT_EQ(faces.uvs[0], vec2(0.625f, 0.5f));  // not clamped
  EXPECT_EQ(faces.positions[0], vec3(0));       // not lifted
  EXPECT_TRUE(faces.entityIds.empty());
}

TEST(ScenePaint, SignsOfAMap) {
  StraightRoad street(60.0f);
  Sign sign;
  sign.id = street.net.nextId++;
  sign.road = street.road;
  sign.s = 20.0f;
  sign.lateral = 5.0f;
  sign.kind = signKindIndex("stop");
  street.net.signs.push_back(sign);
  GeoCache cache = windowlessCache();
  cache.update(street.net);
  // Without sign triangles in the road's mesh the count at the end would compare 0 with 0.
  ASSERT_FALSE(cache.findRoad(street.road)->mesh.overlay.indices.empty());

  ExportScene scene;
  addSceneSigns(scene, cache, "/nowhere/assets", {street.road});
  const ExportMaterial& faces = scene.materials[size_t(scene.materialsByKey.at("signs"))];
  const ExportMaterial& backs = scene.materials[size_t(scene.materialsByKey.at("signbacks"))];
  EXPECT_EQ(faces.name, "Signs");
  EXPECT_EQ(backs.name, "SignBacks");
  EXPECT_EQ(backs.baseColor, vec4(0.3f, 0.3f, 0.32f, 1.0f));
  // Faces and backs share the atlas, which is why two materials leave just one image below.
  EXPECT_EQ(faces.texture, backs.texture);
  EXPECT_EQ(faces.extras["sensor"]["material"], "retroreflective_sheeting");
  EXPECT_EQ(backs.extras["sensor"]["material"], "galvanized_steel");
  EXPECT_EQ(backs.extras["semantic"]["class"], "traffic_sign");

  // The atlas travels as PNG bytes drawn in memory, once per process.
  ASSERT_EQ(scene.images.size(), 1u);
  const ModelTexture& atlas = scene.images[0];
  EXPECT_EQ(atlas.key, kSignAtlasName);
  EXPECT_TRUE(atlas.filePath.empty());
  ASSERT_GT(atlas.bytes.size(), 8u);
  // The hex escape stops at P, which is no hex digit, so the text is the byte 0x89 followed by
  // "PNG", the start of every PNG file.
  EXPECT_EQ(std::string(atlas.bytes.begin(), atlas.bytes.begin() + 4), "\x89PNG");
  // Equal addresses show that the second call hands back the stored bytes and doesn't draw the
  // atlas again.
  EXPECT_EQ(&signAtlasPng("/nowhere/assets"), &signAtlasPng("/nowhere/assets"));
  EXPECT_EQ(signAtlasPng("/nowhere/assets"), atlas.bytes);

  const ExportMesh& signs = scene.meshes[size_t(scene.meshesByName.at("Signs"))];
  size_t triangles = 0;
  for (const ExportPrimitive& p : signs.primitives) triangles += p.indices.size() / 3;
  // Faces and backs together must account for each triangle of the road's overlay, so none is lost
  // in the sorting.
  EXPECT_EQ(triangles, cache.findRoad(street.road)->mesh.overlay.indices.size() / 3);
}
