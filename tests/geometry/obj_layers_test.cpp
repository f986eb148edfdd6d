// Outside check of the barrier, sign, decal and tunnel layers: written as
// OBJ and read back by assimp, which must see the same counts.

#include <gtest/gtest.h>

#include <array>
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
#include "render/tool_runner.h"

using namespace tarvane;

namespace {

// Per mesh of `assimp info`: name -> (vertices, faces), from lines like
// "    0 (road5): [246 / 0 / 82 | triangle]"; a mesh split by primitive type
// sums its parts.
std::map<std::string, std::pair<long, long>> meshCounts(const std::string& text) {
  std::map<std::string, std::pair<long, long>> counts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t open = line.find(" (");
    const size_t close = line.find("): [");
    // Other lines of the report lack one of the two marks and are skipped. The order check keeps
    // the length passed to substr below from wrapping around.
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    long vertices = 0, bones = 0, faces = 0;
    if (std::sscanf(line.c_str() + close + 4, "%ld / %ld / %ld", &vertices, &bones, &faces) != 3)
      continue;
    // The reference is to the entry of this name, made as (0, 0) on first sight, so later lines
    // with the same name add to it.
    auto& c = counts[line.substr(open + 2, close - open - 2)];
    c.first += vertices;
    c.second += faces;
  }
  return counts;
}

using Key = std::array<float, 8>;
// Comparing floats in memory matches what the file holds, because the writers print nine
// significant digits, enough to tell any two floats apart. Material is left out of the key as it
// is left out of the file.
Key keyOf(const MeshVertex& v) {
  return {v.pos.x, v.pos.y, v.pos.z, v.normal.x, v.normal.y, v.normal.z, 0.0f, 0.0f};
}
Key keyOf(const DecalVertex& v) {
  return {v.pos.x, v.pos.y, v.pos.z, v.normal.x, v.normal.y, v.normal.z, v.uv.x, v.uv.y};
}

// What a reader that joins identical corners counts: triangles, and their
// distinct corners (degenerate triangles become lines of their own).
template <typename Vertex>
std::pair<long, long> readerCounts(const std::vector<Vertex>& vs, const std::vector<uint32_t>& ix) {
  // Two sets, because a corner used by both a whole and a collapsed triangle belongs to two meshes
  // for the reader and counts twice.
  std::set<Key> triangles, lines;
  for (size_t i = 0; i + 2 < ix.size(); i += 3) {
    const vec3 a = vs[ix[i]].pos, b = vs[ix[i + 1]].pos, c = vs[ix[i + 2]].pos;
    std::set<Key>& into = (a == b || b == c || a == c) ? lines : triangles;
    for (size_t k = 0; k < 3; ++k) into.insert(keyOf(vs[ix[i + k]]));
  }
  // For a flat quad of two triangles this gives (2, 4). The first number includes the collapsed
  // triangles, which the reader still reports as faces.
  return {long(ix.size() / 3), long(triangles.size() + lines.size())};
}

// Expected pairs are (triangles, corners), while the pairs parsed from the reports are (vertices,
// faces), hence the crossed first and second in the comparisons.
void expectSameCounts(const std::string& assimp, const std::string& path,
                      const std::map<std::string, std::pair<long, long>>& expected) {
  std::string raw, joined;
  ASSERT_TRUE(runTool({assimp, "info", path, "-r"}, &raw)) << raw;
  ASSERT_TRUE(runTool({assimp, "info", path}, &joined)) << joined;
  const auto rawCounts = meshCounts(raw);
  const auto joinedCounts = meshCounts(joined);
  // Comes before the lookup by name, so an object too many is noticed as well as one that is
  // missing.
  ASSERT_EQ(rawCounts.size(), expected.size()) << raw;
  for (const auto& [name, want] : expected) {
    const auto [triangles, corners] = want;
    ASSERT_GT(triangles, 0) << name;
    // Stops here for a missing name, since at() below would throw.
    ASSERT_EQ(rawCounts.count(name), 1u) << path << " " << name;
    EXPECT_EQ(rawCounts.at(name).second, triangles) << path << " " << name;
    EXPECT_EQ(rawCounts.at(name).first, 3 * triangles) << path << " " << name;
    EXPECT_EQ(joinedCounts.at(name).second, triangles) << path << " " << name;
    // The one comparison that depends on normals and texture coordinates: a wrong one in the file
    // would split or merge corners and change this number.
    EXPECT_EQ(joinedCounts.at(name).first, corners) << path << " " << name;
  }
}

// Makes the folder first, since fopen in the writers does not, and returns a string because both
// the writers and the tool's argument list take one.
std::string outputPath(const char* file) {
  const std::filesystem::path dir = std::filesystem::current_path() / "test-output" / "geometry";
  std::filesystem::create_directories(dir);
  return (dir / file).string();
}

}  // namespace

TEST(ObjCheck, OutsideReaderSeesTheSameObjectLayers) {
  const std::string assimp = findTool("assimp");
  if (assimp.empty()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";

  // A T junction with every barrier type, signs of every kind, decals on a
  // road and free, and three tunnels joined at the centre.
  TJunction t;
  for (int32_t kind = 0; kind < kBarrierTypeCount; ++kind) {
    Barrier b;
    // Barriers, signs, decals and tunnels number their ids from 500, 600, 700 and 800, which keeps
    // the groups apart while each has at most 100 entries.
    b.id = 500 + uint32_t(kind);
    b.road = kind % 2 ? t.east : t.west;
    b.kind = kind;
    b.s0 = 5.0f + float(kind) * 3.0f;
    b.s1 = b.s0 + 7.3f;
    // The line goes by kind % 3 and the road by kind % 2, so six kinds in a row cover each line on
    // each road once.
    b.line = kind % 3 == 0 ? LineMedian : (kind % 3 == 1 ? LineLeftEdge : LineRightEdge);
    t.net.barriers.push_back(b);
  }
  for (int32_t kind = 0; kind < int32_t(signKinds().size()); ++kind) {
    Sign s;
    s.id = 600 + uint32_t(kind);
    s.road = t.south;
    s.s = 2.0f + float(kind) * 1.5f;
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
    // Even kinds are free decals at pos, 4 apart in x; odd kinds follow the east road, 6 apart in
    // s.
    d.road = kind % 2 ? t.east : 0;
    d.s = 10.0f + float(kind) * 3.0f;
    d.t = 1.75f;
    d.rot = float(kind) * 20.0f;
    d.length = 2.5f;
    d.pos = vec3(float(kind) * 4.0f, 0.0f, -20.0f);
    t.net.decals.push_back(d);
  }
  // Taken from the network itself, as the cache is not built yet and the tunnels that need this
  // length have to be in the network before it is.
  const float arm = t.net.buildRoadCurve(*t.net.findRoad(t.south)).length;
  const uint32_t roads[3] = {t.east, t.south, t.west};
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
  // Has to come after the last object is added: the spans, curves and decals used below are read
  // from the cache.
  cache.update(t.net);

  // Each layer on its own, built as the road builder builds it.
  MeshData barriers, signs, tunnels;
  for (const Barrier& b : t.net.barriers) {
    // Filled in by barrierSpan and used in place of the barrier's own s0 and s1.
    float from = 0.0f, to = 0.0f;
    if (!cache.barrierSpan(t.net, b, from, to)) continue;
    const RoadGeo& geo = *cache.findRoad(b.road);
    buildBarrierMesh(barriers, geo.curve, t.net.findRoad(b.road)->profile, b, from, to);
  }
  const RoadGeo& south = *cache.findRoad(t.south);
  const Profile& southProfile = t.net.findRoad(t.south)->profile;
  for (const Sign& s : t.net.signs) {
    const CurveFrame f = south.curve.frameAt(s.s);
    // Starts from the curve point, goes sideways by the signed lateral, then up by the lane height
    // at that spot, so the pole stands on the road surface and not on the curve's height.
    const vec3 foot =
        f.pos + f.lateral * s.lateral + vec3(0.0f, southProfile.laneHeightAt(s.s, s.lateral), 0.0f);
    const vec3 along = vec3(f.tangent.x, 0.0f, f.tangent.z);
    // Adds to both layers of signs: poles to solid, plates to overlay. A facing of 1 turns the
    // sign against the direction of the road, -1 along it.
    buildSignMesh(s.kind, s.value, foot, s.facing >= 1 ? -along : along, signs);
  }
  for (const Tunnel& tn : t.net.tunnels) {
    const Road& road = *t.net.findRoad(tn.road);
    buildTunnelPieces(tunnels, t.net, tn, road, cache.findRoad(tn.road)->curve);
  }
  ASSERT_EQ(cache.tunnels.size(), 3u);

  const std::vector<ObjPart> solid = {
      {"barriers", &barriers}, {"sign-poles", &signs}, {"tunnels", &tunnels}};
  const std::string solidPath = outputPath("object-layers.obj");
  ASSERT_TRUE(writeSolidObj(solidPath, solid));
  std::map<std::string, std::pair<long, long>> want;
  // Counted from the meshes in memory, not from the file. An empty layer would get (0, 0) here but
  // no object in the file, and the check would fail on the number of objects.
  for (const ObjPart& p : solid)
    want[p.name] = readerCounts(p.mesh->solid.vertices, p.mesh->solid.indices);
  expectSameCounts(assimp, solidPath, want);

  const std::string platePath = outputPath("sign-plates.obj");
  // The member pointer picks the layer to write; the expected counts have to be taken from the
  // same one, here overlay and for the decals paint.
  ASSERT_TRUE(writeDecalLayerObj(platePath, {{"sign-plates", &signs}}, &MeshData::overlay));
  expectSameCounts(assimp, platePath,
                   {{"sign-plates", readerCounts(signs.overlay.vertices, signs.overlay.indices)}});

  const std::string decalPath = outputPath("decal-layer.obj");
  ASSERT_TRUE(writeDecalLayerObj(decalPath, {{"decals", &cache.decals}}, &MeshData::paint));
  expectSameCounts(
      assimp, decalPath,
      {{"decals", readerCounts(cache.decals.paint.vertices, cache.decals.paint.indices)}});
}
