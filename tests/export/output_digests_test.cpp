// Every map writer's bytes on the 2,000-road street grid, pinned by digest:
// the golden files pin small maps, this a large one, so that a writer made
// faster or leaner is seen to write exactly what it wrote before.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "export/commonroad_writer.h"
#include "export/export_scene.h"
#include "export/lanelet2_writer.h"
#include "export/semantics_file.h"
#include "export/sumo_writer.h"
#include "geometry/geo_cache.h"
#include "geometry/grid_map.h"
#include "opendrive/odr_writer.h"
#include "scene_fixtures.h"
#include "support/golden.h"
#include "support/sha256.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Both maps and their caches are built once and then only read, so the cases share them and no
// writer sees a map changed by the one before.
struct GridMaps {
  Network grid = gridMap();
  // Signs, barriers, tunnels and decals on every road: what the semantics
  // file and the scenes carry beyond roads. Smaller: a scene of the whole
  // grid takes long to write and says no more.
  Network furnished = furnishedGrid(150);
  GeoCache gridCache;
  GeoCache furnishedCache;

  GridMaps() {
    // The pairs hold pointers, so the loop works on the members themselves and gives both caches
    // the same treatment.
    for (auto [net, cache] :
         {std::pair{&grid, &gridCache}, std::pair{&furnished, &furnishedCache}}) {
      // Has to be set before the update, since the test creates no graphics context for meshes to
      // be uploaded to.
      cache->gpuUpload = false;
      cache->update(*net);
    }
  }
};

// Hashes the file's raw bytes, so even a changed line ending or a different order of otherwise
// equal entries gives another digest.
std::string fileDigest(const std::string& path) {
  const std::string bytes = readBytes(path);
  Sha256 h;
  h.update(bytes.data(), bytes.size());
  return h.hex();
}

}  // namespace

TEST(OutputDigests, WritersOnTheStreetGrid) {
  const std::string assets = sceneAssets();
  const GridMaps maps;
  using Writer =
      std::function<bool(const Network&, const GeoCache&, const std::string&, std::string*)>;
  // One writer serves four cases: only the extension of the path differs between glTF, GLB, OBJ
  // and USDA. It holds assets by reference, so that string must outlive each call made through it.
  const Writer scene = [&assets](const Network& net, const GeoCache& cache, const std::string& path,
                                 std::string* error) {
    return exportScene(net, cache, assets, path, SceneOptions{}, error);
  };
  // One row of the table: which map to write, the output path handed to the writer, and the files
  // to check afterwards. A writer may leave several, as SUMO does with three network files beside
  // its configuration.
  struct Case {
    const char* name;
    bool furnished;
    const char* output;
    Writer write;
    // Each file written beside the output (by its suffix) and its digest.
    std::vector<std::pair<const char*, const char*>> files;
  };
  // The semantics file written beside the glTF scene has the same digest as the one from
  // exportSemantics for the furnished map, so both routes must give identical bytes. An intended
  // change to that format has to update both entries, and the plain grid's digest too if its bytes
  // change.
  const std::vector<Case> cases = {
      {"OpenDRIVE",
       false,
       "grid.xodr",
       [](const Network& net, const GeoCache& cache, const std::string& path, std::string* error) {
         OdrStats stats;
         return exportOpenDrive(net, cache, path, error, &stats);
       },
       {{".xodr", "abfaa4a96fefbdf3bb25a31c190c168e88a2656eb466aeda3abe719ca61e298a"}}},
      {"Lanelet2",
       false,
       "grid.osm",
       [](const Network& net, const GeoCache& cache, const std::string& path, std::string* error) {
         return exportLanelet2(net, cache, path, error);
       },
       {{".osm", "4a966fcee016d5cb4f9d74505b6a68ff62cd599090fe23593ef4d96ab1e77659"}}},
      {"CommonRoad",
       false,
       "grid.cr.xml",
       [](const Network& net, const GeoCache& cache, const std::string& path, std::string* error) {
         return exportCommonRoad(net, cache, nullptr, path, error);
       },
       {{".cr.xml", "05f33b66b2d660c3988c8725c33ddc2313d5ff98a1dbbf0f7aac8f91501533bd"}}},
      {"SUMO",
       false,
       "grid.netccfg",
       [](const Network& net, const GeoCache& cache, const std::string& path, std::string* error) {
         return exportSumo(net, cache, path, error);
       },
       {{".nod.xml", "570b49fef7d37715fd698da48ed73cac3c445bc6a112802dd9122277252b15ee"},
        {".edg.xml", "81e103cd619593fea73a934cfd1844419474ce58b9729c5c76de2824a9bb968d"},
        {".con.xml", "b6da5c8d5024120f893ffc6b7b489c60b71ec71dbed999d09eacc6f041e5afe9"},
        {".netccfg", "7fc670c943f53e4ce8fbc426599f59159bd93ade4e2360afab9aeab78e7d495d"}}},
      {"semantics",
       false,
       "grid.semantics.json",
       [](const Network& net, const GeoCache& cache, const std::string& path, std::string* error) {
         return exportSemantics(net, cache, path, error);
       },
       {{".semantics.json", "7a2249191a7812a9729835ef4245c4846c9ce7a009746eb837134c9c3bdac6ea"}}},
      {"semantics, furnished",
       true,
       "grid.semantics.json",
       [](const Network& net, const GeoCache& cache, const std::string& path, std::string* error) {
         return exportSemantics(net, cache, path, error);
       },
       {{".semantics.json", "c3f52c2a9ebed70d4ae972fe07c030ffadf05bc57d35f8a66ba83dfe7186af02"}}},
      {"glTF",
       true,
       "grid.gltf",
       scene,
       {{".gltf", "029ef67e27e9ef2ce81a41a74bca510b6b9ff91cf3224ca855c25fbc9b977947"},
        {".bin", "08002c56985b607af79dc48c29c9230cdf2a30c5239bb6fe81e8c192b123785e"},
        {".semantics.json", "c3f52c2a9ebed70d4ae972fe07c030ffadf05bc57d35f8a66ba83dfe7186af02"}}},
      {"GLB",
       true,
       "grid.glb",
       scene,
       {{".glb", "dc3290007d4e41142bf25b510062db7364d9af30bc300c83cce80ab2bf069a42"}}},
      {"OBJ",
       true,
       "grid.obj",
       scene,
       {{".obj", "796b3c582ca1a50697d9d6a0deaadc8fc1512afc9eb96c14247be709e991c4f2"},
        {".mtl", "3c5f794a3f11b7bb4299fa9f7fdbc3e614c9a523ffa3e347bd6b9aa3269451c3"}}},
      {"USDA",
       true,
       "grid.usda",
       scene,
       {{".usda", "f05750a9cfcecee1565930aca5c5405ee8840bd6b11f5ec040447cddbf285429"}}},
  };
  for (const Case& c : cases) {
    // Puts the case's name into failure messages, which would otherwise show only a suffix and two
    // digests.
    SCOPED_TRACE(c.name);
    // Each case gets its own folder. Several of them write files of the same name, such as
    // grid.semantics.json, and a leftover from one could otherwise pass for the output of the
    // next.
    TempFolder t;
    std::string error;
    const Network& net = c.furnished ? maps.furnished : maps.grid;
    const GeoCache& cache = c.furnished ? maps.furnishedCache : maps.gridCache;
    // A writer that reports failure ends the whole test here, so the later cases do not run and no
    // digest is taken of a file that may be incomplete.
    ASSERT_TRUE(c.write(net, cache, t / c.output, &error)) << error;
    // The suffix is joined to "grid", so each output name in the table has to start with that
    // word. A suffix can hold two extensions, as .cr.xml does.
    for (const auto& [suffix, digest] : c.files)
      EXPECT_EQ(fileDigest(t / (std::string("grid") + suffix)), digest) << suffix;
  }
}
