/*
 * Builds small road networks, writes mesh layers from them as OBJ files and has the assimp command
 * line tool read the files back, so that a second reader confirms the geometry. In each test a T
 * junction is edited, the cache is updated from it, and pointers to meshes are gathered as named
 * parts for a writer. The shared check then runs assimp twice on the file and compares its counts
 * with counts taken from the meshes in memory. The network has to be complete before the cache is
 * updated, and the cache has to outlive the parts that point into it. Without assimp the tests
 * skip.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "geo_fixtures.h"
#include "geometry/barrier_mesh.h"
#include "geometry/sign_mesh.h"
#include "geometry/tunnel_geo.h"
#include "model/catalog.h"
#include "obj_writer.h"
#include "support/run_tool.h"

using namespace tarvane;

namespace {

// Per mesh of `assimp info`: name -> (vertices, faces), from lines like
// "    0 (road5): [246 / 0 / 82 | triangle]". A mesh split by primitive type
// sums its parts.
std::map<std::string, std::pair<long, long>> meshCounts(const std::string& text) {
  std::map<std::string, std::pair<long, long>> counts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // In "    0 (road5): [246 / 0 / 82 | triangle]" open is 5 and close is 12, so the name starts
    // at 7 and has 12 - 5 - 2 = 5 characters, and the numbers start at 16, behind the four
    // characters of "): [".
    const size_t open = line.find(" (");
    const size_t close = line.find("): [");
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::string name = line.substr(open + 2, close - open - 2);
    long vertices = 0;
    long bones = 0;
    long faces = 0;
    // The middle number is read just to reach the faces behind it. A line with the right brackets
    // but without three numbers is passed over.
    if (std::sscanf(line.c_str() + close + 4, "%ld / %ld / %ld", &vertices, &bones, &faces) != 3)
      continue;
    // A new name starts at (0, 0), so a mesh listed as 80 triangles and 2 lines ends up with 82
    // faces.
    counts[name].first += vertices;
    counts[name].second += faces;
  }
  return counts;
}

using VertexKey = std::array<float, 8>;

// The solid writer puts out positions and normals alone, so vertices that differ just in material
// are one vertex to the reader and have to share a key here too. The two zeros fill the places of
// the texture coordinates.
VertexKey vertexKey(const MeshVertex& v) {
  return {v.pos.x, v.pos.y, v.pos.z, v.normal.x, v.normal.y, v.normal.z, 0.0f, 0.0f};
}

VertexKey vertexKey(const DecalVertex& v) {
  return {v.pos.x, v.pos.y, v.pos.z, v.normal.x, v.normal.y, v.normal.z, v.uv.x, v.uv.y};
}

// The vertex count of a reader that joins identical vertices (same position,
// normal and texture coordinates) and turns triangles with two equal corners
// into lines, kept as a mesh of their own.
template <typename Vertex>
long joinedVertices(const MeshArray<Vertex>& vs, const MeshArray<uint32_t>& ix) {
  std::set<VertexKey> triangles;
  std::set<VertexKey> lines;
  // Same bound as in the OBJ writers, so both see the same triangles. Written as i + 2 < size
  // because size - 2 would wrap around for an empty index list.
  for (size_t i = 0; i + 2 < ix.size(); i += 3) {
    const vec3 a = vs[ix[i]].pos;
    const vec3 b = vs[ix[i + 1]].pos;
    const vec3 c = vs[ix[i + 2]].pos;
    // The test looks at positions alone, while the keys also hold normals and texture coordinates.
    // A flat quad of two triangles gives 4 keys from 6 corners; a collapsed triangle P, P, Q with
    // equal normals adds 2 to the lines, even when P and Q are already counted among the
    // triangles.
    std::set<VertexKey>& into = (a == b || b == c || a == c) ? lines : triangles;
    for (size_t k = 0; k < 3; ++k) into.insert(vertexKey(vs[ix[i + k]]));
  }
  return long(triangles.size() + lines.size());
}

// The folder is made on each call because the writers open their file with fopen, which creates no
// folders. It lies under the working directory of the test run.
std::filesystem::path outputFolder() {
  const std::filesystem::path dir = std::filesystem::current_path() / "test-output" / "geometry";
  std::filesystem::create_directories(dir);
  return dir;
}

// Reads the file back with `assimp info`, raw and with identical vertices
// joined, and compares each part's counts with counts(mesh) = (triangles,
// joined vertices).
template <typename Counts>
void expectReaderCounts(const std::string& assimp, const std::string& path,
                        const std::vector<ObjPart>& parts, Counts counts) {
  // Raw: every triangle as the reader sees it, three corners each.
  std::string raw;
  // A failed ASSERT returns from this helper alone; the calling test goes on with its next fixture
  // or layer.
  ASSERT_TRUE(toolSucceeds({assimp, "info", path, "-r"}, &raw)) << raw;
  const auto rawCounts = meshCounts(raw);
  // Joined: the reader's own count of distinct vertices.
  std::string joined;
  ASSERT_TRUE(toolSucceeds({assimp, "info", path}, &joined)) << joined;
  const auto joinedCounts = meshCounts(joined);
  // The writers leave out a part without indices, so an empty mesh among the parts shows up here
  // as a missing object.
  ASSERT_EQ(rawCounts.size(), parts.size()) << raw;
  for (const ObjPart& p : parts) {
    // The order is (triangles, vertices), the reverse of the (vertices, faces) pairs from
    // meshCounts.
    const auto [triangles, vertices] = counts(*p.mesh);
    ASSERT_GT(triangles, 0) << p.name;
    ASSERT_EQ(rawCounts.count(p.name), 1u) << path << " " << p.name;
    EXPECT_EQ(rawCounts.at(p.name).second, triangles) << path << " " << p.name;
    // For 82 triangles the raw read has to show 246 vertices, since nothing is shared between
    // corners yet.
    EXPECT_EQ(rawCounts.at(p.name).first, 3 * triangles) << path << " " << p.name;
    // Collapsed triangles come back as lines but still count as one face each, so the sum over the
    // split mesh stays the number of triangles.
    EXPECT_EQ(joinedCounts.at(p.name).second, triangles) << path << " " << p.name;
    EXPECT_EQ(joinedCounts.at(p.name).first, vertices) << path << " " << p.name;
  }
}

}  // namespace

TEST(ObjCheck, OutsideReaderSeesTheSameSolidLayers) {
  const std::string assimp = findTool("assimp");
  if (assimp.empty()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";

  struct Fixture {
    const char* file;
    bool roundabout;
  };
  for (const Fixture& fx : {Fixture{"t-junction.obj", false}, Fixture{"roundabout.obj", true}}) {
    // A new network for each fixture keeps the roundabout and its fourth road out of the other
    // file.
    TJunction t;
    if (fx.roundabout) {
      t.net.findNode(t.centre)->control = ControlRoundabout;
      t.net.addRoad(t.centre, t.net.addNode(vec3(0.0f, 0.0f, -50.0f)), presetNamed("Country road"));
    }
    GeoCache cache = windowlessCache();
    cache.update(t.net);
    std::vector<ObjPart> parts;
    for (const Road& r : t.net.roads)
      parts.push_back({"road" + std::to_string(r.id), &cache.findRoad(r.id)->mesh});
    // The name carries the node id, as the road names carry the road id, so that the counts can be
    // matched to their part by name.
    parts.push_back({"junction" + std::to_string(t.centre), &cache.findJunction(t.centre)->mesh});

    const std::string path = (outputFolder() / fx.file).string();
    ASSERT_TRUE(writeSolidObj(path, parts));
    expectReaderCounts(assimp, path, parts, [](const MeshData& m) {
      return std::make_pair(long(m.solid.indices.size() / 3),
                            joinedVertices(m.solid.vertices, m.solid.indices));
    });
  }
}

TEST(ObjCheck, OutsideReaderSeesTheSamePaintLayers) {
  const std::string assimp = findTool("assimp");
  if (assimp.empty()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";

  // Lines, crosswalks, stop and give-way lines, arrows, "STOP" texts, a
  // hatched lane, bike symbols and a painted area.
  struct Fixture {
    const char* file;
    int32_t control;
    const char* profile;
  };
  for (const Fixture& fx : {Fixture{"paint-t-junction.obj", ControlPriority, "2-lane street"},
                            Fixture{"paint-all-way-stop.obj", ControlAllWayStop, "Bus corridor"},
                            Fixture{"paint-roundabout.obj", ControlRoundabout, "Bike boulevard"}}) {
    TJunction t(presetNamed(fx.profile));
    t.net.findNode(t.centre)->control = fx.control;
    if (fx.control == ControlRoundabout)
      t.net.addRoad(t.centre, t.net.addNode(vec3(0.0f, 0.0f, -50.0f)), presetNamed("Country road"));
    Area area;
    area.road = t.east;
    area.kind = AreaPainted;
    area.pts = {vec2(15.0f, -2.0f), vec2(30.0f, -2.0f), vec2(26.0f, 2.0f), vec2(18.0f, 2.0f)};
    t.net.areas.push_back(area);
    GeoCache cache = windowlessCache();
    cache.update(t.net);
    std::vector<ObjPart> parts;
    for (const Road& r : t.net.roads)
      parts.push_back({"road" + std::to_string(r.id), &cache.findRoad(r.id)->mesh});
    const MeshData& junction = cache.findJunction(t.centre)->mesh;
    // A junction may have no paint under some control. The writer would then leave it out, and the
    // check that file and parts have the same number of objects would fail.
    if (!junction.paint.indices.empty())
      parts.push_back({"junction" + std::to_string(t.centre), &junction});

    const std::string path = (outputFolder() / fx.file).string();
    ASSERT_TRUE(writePaintObj(path, parts));
    expectReaderCounts(assimp, path, parts, [](const MeshData& m) {
      return std::make_pair(long(m.paint.indices.size() / 3),
                            joinedVertices(m.paint.vertices, m.paint.indices));
    });
  }
}

// Barriers, sign poles and plates, tunnels and the decal layer, each layer
// as its own object.
TEST(ObjCheck, OutsideReaderSeesTheSameObjectLayers) {
  const std::string assimp = findTool("assimp");
  if (assimp.empty()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";

  // A T junction with every barrier type, signs of every kind, decals on a
  // road and free, and three tunnels joined at the centre.
  TJunction t;
  for (int32_t kind = 0; kind < kBarrierTypeCount; ++kind) {
    Barrier b;
    b.id = 500 + uint32_t(kind);
    b.road = kind % 2 ? t.east : t.west;
    b.kind = kind;
    b.s0 = 5.0f + float(kind) * 3.0f;
    b.s1 = b.s0 + 7.3f;
    // Kinds 0 and 2 are both on the west road and overlap, from 5 to 12.3 and from 11 to 18.3, but
    // sit on different lines. Road and line repeat together after 6 kinds, when the start has
    // moved by 18, well past the length of 7.3.
    b.line = kind % 3 == 0 ? LineMedian : (kind % 3 == 1 ? LineLeftEdge : LineRightEdge);
    t.net.barriers.push_back(b);
  }
  for (int32_t kind = 0; kind < int32_t(signKinds().size()); ++kind) {
    Sign s;
    s.id = 600 + uint32_t(kind);
    s.road = t.south;
    s.s = 2.0f + float(kind) * 1.5f;
    // Odd kinds stand at +8 and even ones at -8, with opposite facing, so both branches of the
    // direction choice further down are used.
    s.lateral = kind % 2 ? 8.0f : -8.0f;
    s.facing = kind % 2 ? 1 : -1;
    s.kind = kind;
    s.value = 40.0f;
    t.net.signs.push_back(s);
  }
  for (int32_t kind = 0; kind < kDecalKindCount; ++kind) {
    Decal d;
    d.id = 700 + uint32_t(kind);
    d.kind = kind;
    // Road 0 makes a free decal, placed by pos; the odd kinds lie on the east road at s and t.
    // Both sets of fields are filled in for either case.
    d.road = kind % 2 ? t.east : 0;
    d.s = 10.0f + float(kind) * 3.0f;
    d.t = 1.75f;
    d.rot = float(kind) * 20.0f;
    d.length = 2.5f;
    d.pos = vec3(float(kind) * 4.0f, 0.0f, -20.0f);
    t.net.decals.push_back(d);
  }
  const float arm = t.net.buildRoadCurve(*t.net.findRoad(t.south)).length;
  const uint32_t roads[3] = {t.east, t.south, t.west};
  // The east and west tunnels begin 0.5 and 1 from the start of their roads, while the south one
  // stops 1 before the end of its road. That is why the length of the south curve is needed first.
  const float ranges[3][2] = {{0.5f, 30.0f}, {20.0f, arm - 1.0f}, {1.0f, 30.0f}};
  for (int32_t i = 0; i < 3; ++i) {
    Tunnel tn;
    tn.id = 800 + uint32_t(i);
    tn.road = roads[i];
    tn.s0 = ranges[i][0];
    tn.s1 = ranges[i][1];
    t.net.tunnels.push_back(tn);
  }
  GeoCache cache = windowlessCache();
  cache.update(t.net);

  // Each layer on its own, built as the road builder builds it.
  MeshData barriers, signs, tunnels;
  for (const Barrier& b : t.net.barriers) {
    float from = 0.0f, to = 0.0f;
    // The mesh follows the span found by the cache, not s0 and s1 directly. A barrier without a
    // span adds nothing to the layer.
    if (!cache.barrierSpan(t.net, b, from, to)) continue;
    const RoadGeo& geo = *cache.findRoad(b.road);
    buildBarrierMesh(barriers, geo.curve, t.net.findRoad(b.road)->profile, b, from, to);
  }
  const RoadGeo& south = *cache.findRoad(t.south);
  const Profile& southProfile = t.net.findRoad(t.south)->profile;
  for (const Sign& s : t.net.signs) {
    const CurveFrame f = south.curve.frameAt(s.s);
    const vec3 foot =
        f.pos + f.lateral * s.lateral + vec3(0.0f, southProfile.laneHeightAt(s.s, s.lateral), 0.0f);
    // Dropping the height keeps the sign upright in its direction on a slope. The vector is not
    // normalized again, so it is shorter than the tangent there.
    const vec3 along = vec3(f.tangent.x, 0.0f, f.tangent.z);
    buildSignMesh(s.kind, s.value, foot, s.facing >= 1 ? -along : along, signs);
  }
  for (const Tunnel& tn : t.net.tunnels) {
    const Road& road = *t.net.findRoad(tn.road);
    buildTunnelPieces(tunnels, t.net, tn, road, cache.findRoad(tn.road)->curve);
  }
  // Checks the tunnels held by the cache; the mesh above was built apart from them.
  ASSERT_EQ(cache.tunnels.size(), 3u);

  const std::vector<ObjPart> solid = {
      {"barriers", &barriers}, {"sign-poles", &signs}, {"tunnels", &tunnels}};
  const std::string solidPath = (outputFolder() / "object-layers.obj").string();
  ASSERT_TRUE(writeSolidObj(solidPath, solid));
  expectReaderCounts(assimp, solidPath, solid, [](const MeshData& m) {
    return std::make_pair(long(m.solid.indices.size() / 3),
                          joinedVertices(m.solid.vertices, m.solid.indices));
  });

  // The same signs mesh is written twice: its solid layer went out with the poles, its overlay
  // layer goes out here.
  const std::vector<ObjPart> plates = {{"sign-plates", &signs}};
  const std::string platePath = (outputFolder() / "sign-plates.obj").string();
  ASSERT_TRUE(writeDecalLayerObj(platePath, plates, &MeshData::overlay));
  expectReaderCounts(assimp, platePath, plates, [](const MeshData& m) {
    return std::make_pair(long(m.overlay.indices.size() / 3),
                          joinedVertices(m.overlay.vertices, m.overlay.indices));
  });

  // Unlike the barriers, signs and tunnels, this mesh comes straight from the cache.
  const std::vector<ObjPart> decals = {{"decals", &cache.decals}};
  const std::string decalPath = (outputFolder() / "decal-layer.obj").string();
  ASSERT_TRUE(writePaintObj(decalPath, decals));
  expectReaderCounts(assimp, decalPath, decals, [](const MeshData& m) {
    return std::make_pair(long(m.paint.indices.size() / 3),
                          joinedVertices(m.paint.vertices, m.paint.indices));
  });
}
