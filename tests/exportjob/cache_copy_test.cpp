/*
 * Checks copying a geometry cache into one that already holds something. Whatever the target held
 * before, the result must equal the source in ids, arrays, settings and counters, and must give
 * the same semantics file. A second test copies the same map twice and compares data pointers, to
 * see that the target's arrays are reused and not allocated again.
 */
#include "exportjob/cache_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "export/semantics_file.h"
#include "support/golden.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Compares raw bytes, which is stricter than ==: 0.0 and -0.0 differ. Sizes are compared first so
// that memcmp stays within both arrays, and empty vectors skip it because their data pointer may
// be null.
template <class T, class A>
bool sameBytes(const std::vector<T, A>& a, const std::vector<T, A>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

bool sameMesh(const MeshData& a, const MeshData& b) {
  return sameBytes(a.solid.vertices, b.solid.vertices) &&
         sameBytes(a.solid.indices, b.solid.indices) &&
         sameBytes(a.paint.vertices, b.paint.vertices) &&
         sameBytes(a.paint.indices, b.paint.indices) &&
         sameBytes(a.overlay.vertices, b.overlay.vertices) &&
         sameBytes(a.overlay.indices, b.overlay.indices) && sameBytes(a.tags, b.tags) &&
         sameBytes(a.instances, b.instances);
}

// An ordered set makes the comparison independent of the table's own order.
template <class Table>
std::set<uint32_t> idsOf(const Table& table) {
  std::set<uint32_t> ids;
  for (const auto& entry : table) ids.insert(entry.first);
  return ids;
}

std::string semanticsOf(const Network& net, const GeoCache& cache, const std::string& path) {
  std::string error;
  EXPECT_TRUE(exportSemantics(net, cache, path, &error)) << error;
  return readBytes(path);
}

}  // namespace

TEST(CacheCopy, OverwritingAnyOldCopyGivesTheWholeMap) {
  TempFolder t;
  const JunctionMap junction = fourArmJunction(ControlSignals);
  // Built separately from the first map and then changed, so its cache shares most ids with the
  // source but lacks one road.
  JunctionMap edited = fourArmJunction(ControlSignals);
  edited.net.removeRoad(edited.north, true);
  edited.build();
  const std::string reference = semanticsOf(junction.net, junction.cache, t / "plain.json");
  GeoCache bare;  // as a command that reads no surface nor lane line keeps it
  bare.surfaces = false;
  bare.paintLaneLines = false;
  const struct {
    const char* name;
    GeoCache old;  // what the copy overwrites
  } cases[] = {
      {"nothing", GeoCache{}},
      {"a cache without surfaces and lane lines", bare},
      {"another map", straightRoadMap().cache},
      {"the same map with a road less", edited.cache},
      {"the same map", junction.cache},
  };
  for (const auto& c : cases) {
    // The cases are const, so the copy works on a target of its own.
    GeoCache to = c.old;
    copyCacheReusing(to, junction.cache);
    // The loops below visit only the source's ids. An entry left over from the old cache would
    // show up only in these set comparisons.
    EXPECT_EQ(idsOf(to.roads), idsOf(junction.cache.roads)) << c.name;
    EXPECT_EQ(idsOf(to.junctions), idsOf(junction.cache.junctions)) << c.name;
    for (const auto& [id, geo] : junction.cache.roads) {
      EXPECT_TRUE(sameMesh(to.roads.at(id).mesh, geo.mesh)) << c.name << " road " << id;
      EXPECT_TRUE(sameBytes(to.roads.at(id).curve.frames, geo.curve.frames)) << c.name;
      EXPECT_EQ(to.roads.at(id).endSetback, geo.endSetback) << c.name;
    }
    for (const auto& [id, node] : junction.cache.junctions) {
      EXPECT_TRUE(sameMesh(to.junctions.at(id).mesh, node.mesh)) << c.name << " node " << id;
      EXPECT_TRUE(sameBytes(to.junctions.at(id).outline, node.outline)) << c.name;
    }
    // The flags must come from the source too: the target without surfaces and lane lines starts
    // with both off.
    EXPECT_EQ(to.surfaces, junction.cache.surfaces) << c.name;
    EXPECT_EQ(to.paintLaneLines, junction.cache.paintLaneLines) << c.name;
    EXPECT_EQ(to.lineage, junction.cache.lineage) << c.name;
    EXPECT_EQ(to.generation, junction.cache.generation) << c.name;
    // The exporter reads the copy as a real user would, which also covers fields not compared
    // above.
    EXPECT_EQ(semanticsOf(junction.net, to, t / "reused.json"), reference) << c.name;
  }
}

TEST(CacheCopy, TheSameMapAgainKeepsItsArrays) {
  const JunctionMap m = fourArmJunction(ControlSignals);
  GeoCache to;
  copyCacheReusing(to, m.cache);
  const MeshVertex* solid = to.roads.at(m.west).mesh.solid.vertices.data();
  const MeshVertex* slab = to.junctions.at(m.node).mesh.solid.vertices.data();
  // Two null pointers would compare equal below and prove nothing, so both arrays must exist
  // first.
  ASSERT_NE(solid, nullptr);
  ASSERT_NE(slab, nullptr);
  copyCacheReusing(to, m.cache);
  // An unchanged address means that the second copy wrote into the existing buffer.
  EXPECT_EQ(to.roads.at(m.west).mesh.solid.vertices.data(), solid);
  EXPECT_EQ(to.junctions.at(m.node).mesh.solid.vertices.data(), slab);
}
