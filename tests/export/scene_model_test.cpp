// The scene model: its tables, the steps after the layers, the counts, and
// exportScene's choice of writer, sidecar and failures.
#include "export/scene_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "geometry/geo_fixtures.h"
#include "scene_fixtures.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;
using Json = nlohmann::json;

// Checks how an ExportScene is filled, finished, counted and written out. The first tests work on
// hand-made scenes: tables that hand out one index per key, names and extras, the finishing step
// that turns triangles and drops empty parts, and the counts. The Export fixture then runs
// exportScene on a plain street to check the choice of writer, the sidecar and the error texts.
// The last tests share one larger sample map and look at whole exports for winding, repeatable
// bytes and image sizes.
TEST(SceneModel, TablesAreKeyedOnce) {
  ExportScene s;
  EXPECT_EQ(s.addMaterial("water", sceneMaterial("Water", glm::vec4(1.0f))), 0);
  EXPECT_EQ(s.addMaterial("paint", sceneMaterial("Paint", glm::vec4(1.0f))), 1);
  // A known key returns its index and ignores the material given.
  EXPECT_EQ(s.addMaterial("water", sceneMaterial("Other", glm::vec4(0.0f))), 0);
  EXPECT_EQ(s.materials.size(), 2u);
  EXPECT_EQ(s.materials[0].name, "Water");

  EXPECT_EQ(s.addImageFile("/a/T_Dirt.png"), 0);
  ModelTexture embedded;
  // Embedded images have no path, so the key alone tells them apart.
  embedded.key = "model.glb#1";
  embedded.bytes = {1, 2, 3};
  EXPECT_EQ(s.addImage(embedded), 1);
  // The path was added before the embedded image, so index 0 shows a lookup in the whole table and
  // not just at its end.
  EXPECT_EQ(s.addImageFile("/a/T_Dirt.png"), 0);
  EXPECT_EQ(s.images[0].filePath, "/a/T_Dirt.png");
  EXPECT_EQ(s.images[0].key, "/a/T_Dirt.png");
  EXPECT_TRUE(s.images[0].bytes.empty());

  // A new mesh name brings its own node; primitives are one per material.
  ExportMesh& roads = s.meshNamed("Roads");
  roads.primitiveFor(1).indices = {0, 1, 2};
  roads.primitiveFor(0);
  // Asking again gives the same object. It sits in slot 0 because primitives are kept in the order
  // they were first asked for, not by material number.
  EXPECT_EQ(&s.meshNamed("Roads").primitiveFor(1), &roads.primitives[0]);
  s.meshNamed("Water");
  ASSERT_EQ(s.nodes.size(), 2u);
  EXPECT_EQ(s.nodes[1].name, "Water");
  EXPECT_EQ(s.nodes[1].mesh, 1);
  EXPECT_TRUE(isIdentityMatrix(s.nodes[1].matrix));
  EXPECT_TRUE(s.nodes[1].extras.is_null());
  // Goes through s.meshes again, since adding Water may have moved the meshes and left the roads
  // reference dangling.
  EXPECT_EQ(s.meshes[0].primitives.size(), 2u);
}

TEST(SceneModel, SanitizedNamesAndExtras) {
  const struct {
    const char* in;
    const char* out;
  } names[] = {{"Bench A", "Bench_A"},
               {"light-square.2", "light-square_2"},
               {"", ""},
               {"Stra\xc3\x9f"
                "e",
                "Stra__e"}};
  // The sharp s is two bytes in UTF-8 and each turns into an underscore. The literal is split
  // before the e because that letter would otherwise be read as a further hex digit.
  for (const auto& n : names) EXPECT_EQ(sanitizeName(n.in), n.out) << n.in;

  // The long decimals are floats widened to double: 0.6f becomes 0.6000000238418579, and a plain
  // 0.6 here would not compare equal.
  EXPECT_EQ(semanticExtras(24, 4),
            Json::parse(R"({"semantic":{"class":"road_line","tag":24,"color":[157,234,50]},)"
                        R"("sensor":{"material":"road_paint_white",)"
                        R"("roughness":0.6000000238418579,"nir905":0.6000000238418579,)"
                        R"("radarSigma0_dB":-20.0,"radarClass":"low",)"
                        R"("retroreflectivity":{"value":300.0,"unit":"RL mcd/m2/lx"},)"
                        R"("friction":0.550000011920929}})"));
  // No retroreflection, rows clamped into the tables.
  const Json terrain = semanticExtras(10, 2);
  EXPECT_FALSE(terrain["sensor"].contains("retroreflectivity"));
  EXPECT_FALSE(terrain["sensor"].contains("albedo"));
  // Numbers beyond the tables give the last rows, tag 28 and material 16.
  EXPECT_EQ(semanticExtras(99, 99), semanticExtras(28, 16));
}

TEST(SceneModel, FinishingWindsAndDropsTheEmpty) {
  ExportScene s;
  const int32_t m = s.addMaterial("m", ExportMaterial());
  const int32_t unused = s.addMaterial("u", ExportMaterial());
  ExportPrimitive& p = s.meshNamed("Roads").primitiveFor(m);
  // Clockwise from above with normals up: swapped. Counter-clockwise: kept.
  // Degenerate (product 0): kept.
  addTriangle(p, {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
  // Same corners as the triangle before it with the last two exchanged, so its face already points
  // up.
  addTriangle(p, {0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  addTriangle(p, {0, 0, 0}, {1, 0, 0}, {2, 0, 0});
  s.meshNamed("Roads").primitiveFor(unused);  // no triangles
  s.meshNamed("Empty").primitiveFor(m);       // no triangles: node and mesh go
  // A model mesh keeps the winding of its file.
  ExportMesh model;
  model.name = "Model";
  addTriangle(model.primitiveFor(m), {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
  s.meshes.push_back(model);
  ExportNode placed;
  placed.name = "Prop_Model_2";
  // Roads is mesh 0 and Empty is mesh 1, so the model pushed behind them is 2. Once Empty goes,
  // this index has to drop to 1.
  placed.mesh = 2;
  s.nodes.push_back(placed);
  ExportMesh orphan = model;  // used by no node
  s.meshes.push_back(orphan);

  finishExportScene(s);
  // The name table holds mesh indices, which no longer fit after meshes have been removed.
  EXPECT_TRUE(s.meshesByName.empty());
  // Four meshes went in; Empty has no triangles and the orphan has no node, which leaves Roads and
  // Model.
  ASSERT_EQ(s.meshes.size(), 2u);
  ASSERT_EQ(s.nodes.size(), 2u);
  EXPECT_EQ(s.nodes[1].name, "Prop_Model_2");
  EXPECT_EQ(s.nodes[1].mesh, 1);
  ASSERT_EQ(s.meshes[0].primitives.size(), 1u);
  // The first triangle's edges (1, 0, 0) and (0, 0, 1) have the cross product (0, -1, 0), against
  // the normal (0, 1, 0), so its last two indices change places: 0, 2, 1. The second gives (0, 1,
  // 0) and the third zero, and both keep their order.
  EXPECT_EQ(s.meshes[0].primitives[0].indices, (std::vector<uint32_t>{0, 2, 1, 3, 4, 5, 6, 7, 8}));
  // The same downward triangle as in Roads, yet left alone, because this mesh was pushed directly
  // and not made through meshNamed.
  EXPECT_EQ(s.meshes[1].primitives[0].indices, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(s.materials.size(), 2u);  // unused materials may stay
}

TEST(SceneModel, StatsCountAMeshOncePerNode) {
  TempFolder t;
  const ExportScene s = smallScene(t.str());
  const SceneStats stats = sceneStats(s);
  // Roads, Water, Markings_edge_line and Bench; the bench counts once here although two nodes use
  // it.
  EXPECT_EQ(stats.meshes, 4);
  EXPECT_EQ(stats.materials, 3);
  EXPECT_EQ(stats.textures, 2);
  // Three meshes with a node of their own, and two bench props.
  EXPECT_EQ(stats.nodes, 5);
  // Roads 2, Water 1, Markings 1, and the bench's one triangle twice.
  EXPECT_EQ(stats.triangles, 6u);
  // The fixture shares no vertices between triangles, so this is 6 x 3, with the bench's three
  // counted for each of its nodes.
  EXPECT_EQ(stats.vertices, 18u);
}

namespace {

// exportScene on the sample map with its layers, or on a street.
struct Export : ::testing::Test {
  TempFolder t;
  StraightRoad street{60.0f};
  GeoCache cache = windowlessCache();
  std::string error;
  SceneStats stats;

  // Fills the cache on the first run and reuses it later, so a test that swaps the network must
  // also replace the cache. The error is cleared first, so text found afterwards comes from this
  // run.
  bool run(const std::string& name, SceneOptions options = SceneOptions()) {
    if (cache.roads.empty()) cache.update(street.net);
    error.clear();
    return exportScene(street.net, cache, t / "assets", t / name, options, &error, &stats);
  }
  // Works for .gltf output, where the document is plain JSON; the names come in the order of the
  // file's mesh list.
  std::vector<std::string> meshNames(const std::string& gltf) {
    std::vector<std::string> names;
    const Json doc = Json::parse(readBytes(t / gltf));
    for (const Json& mesh : doc["meshes"]) names.push_back(mesh["name"]);
    return names;
  }
};

}  // namespace

TEST_F(Export, TheExtensionChoosesTheWriter) {
  // The mixed upper and lower case in the extensions is part of the test, as is the folder
  // d/deeper, which the export has to create itself.
  const struct {
    const char* output;
    const char* firstBytes;
    const char* sidecar;  // empty: none
  } cases[] = {
      {"a/scene.GLB", "glTF", "a/scene.semantics.json"},
      {"b/scene.Gltf", "{\n \"", "b/scene.semantics.json"},
      {"c/scene.obj", "# Tarvane export (Y up, metres)\n", ""},
      {"d/deeper/scene.USDA", "#usda 1.0\n", "d/deeper/scene.semantics.json"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(run(c.output)) << c.output << ": " << error;
    const std::string head = c.firstBytes;
    EXPECT_EQ(readBytes(t / c.output).substr(0, head.size()), head) << c.output;
    // Each case writes to a folder of its own, so the count below sees no sidecar from another
    // format. That matters for .obj, which must have none.
    const std::filesystem::path folder = std::filesystem::path(t / c.output).parent_path();
    size_t sidecars = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      sidecars += entry.path().string().ends_with(".semantics.json");
    EXPECT_EQ(sidecars, std::string(c.sidecar).empty() ? 0u : 1u) << c.output;
    if (*c.sidecar) {
      EXPECT_TRUE(std::filesystem::is_regular_file(t / c.sidecar)) << c.output;
    }
  }
  EXPECT_GT(stats.meshes, 0);
}

TEST_F(Export, UnknownFormatAfterTheSidecar) {
  EXPECT_FALSE(run("scene.fbx"));
  EXPECT_EQ(error, "unknown export format '.fbx' (use .glb, .gltf, .obj or .usda)");
  // The sidecar is written before the writer is chosen, so it is there even though the format was
  // refused.
  EXPECT_TRUE(std::filesystem::is_regular_file(t / "scene.semantics.json"));
  EXPECT_FALSE(std::filesystem::exists(t / "scene.fbx"));
  EXPECT_FALSE(run("noext"));
  EXPECT_EQ(error, "unknown export format '' (use .glb, .gltf, .obj or .usda)");
}

TEST_F(Export, FailuresEndTheExportWithAReason) {
  // The sidecar cannot be written: no scene file.
  t.file("s1.semantics.json/in");
  // The file placed inside s1.semantics.json turns that name into a folder, so it cannot be opened
  // for writing.
  EXPECT_FALSE(run("s1.glb"));
  EXPECT_EQ(error, "cannot write " + t / "s1.semantics.json");
  EXPECT_FALSE(std::filesystem::exists(t / "s1.glb"));

  // Neither an uncreatable texture folder nor text the JSON library cannot
  // encode ends the program.
  t.file("assets/City Street Kit/Textures/T_Concrete_Asphalt_BaseColor.png",
         readBytes(writeTestPng(t / "tex.png")));
  // The asphalt texture gives the scene an image to store, and this plain file takes the name its
  // folder needs, so creating the folder fails.
  t.file("s2_textures");
  EXPECT_FALSE(run("s2.gltf"));
  EXPECT_EQ(error, "cannot create " + t / "s2_textures" + ": Not a directory");

  // The byte 0xFF never occurs in valid UTF-8, so the JSON library throws when it writes the text.
  // exportScene has to turn that into an error message and a false result.
  street.net.attribution = "bad \xff byte";
  SceneOptions noSidecar;
  // Without the sidecar the bad text reaches the scene writer itself; the run after this one has
  // the sidecar on again.
  noSidecar.semantics = false;
  EXPECT_FALSE(run("s3.glb", noSidecar));
  EXPECT_NE(error.find("invalid UTF-8 byte"), std::string::npos) << error;
  // The failed export leaves no half-written file behind.
  EXPECT_FALSE(std::filesystem::exists(t / "s3.glb"));
  EXPECT_FALSE(run("s4.glb"));
  EXPECT_NE(error.find("invalid UTF-8 byte"), std::string::npos) << error;
}

TEST_F(Export, EveryLayerOffKeepsTheRoads) {
  SceneOptions off;
  off.terrain = off.water = off.paint = off.furniture = off.props = off.semantics = false;
  ASSERT_TRUE(run("roads.gltf", off)) << error;
  // No option switches the roads off, so they are what remains.
  EXPECT_EQ(meshNames("roads.gltf"), std::vector<std::string>{"Roads"});

  // Nothing at all: every writer still writes its file.
  street.net = Network();
  // The old cache still holds the street, and run would keep using it because it updates only a
  // cache without roads.
  cache = windowlessCache();
  cache.update(street.net);
  for (const char* name : {"e.glb", "e.gltf", "e.obj", "e.usda"}) {
    ASSERT_TRUE(run(name, off)) << name << ": " << error;
    EXPECT_EQ(stats.meshes, 0) << name;
    EXPECT_EQ(stats.nodes, 0) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(t / name)) << name;
  }
  // An empty scene still names its material file, which takes the stem of the output: e.obj refers
  // to e.mtl.
  EXPECT_EQ(readBytes(t / "e.obj"), "# Tarvane export (Y up, metres)\nmtllib e.mtl\n");
}

namespace {

struct SampleScene : ::testing::Test {
  static inline std::string assets;
  // Built once for the suite and shared by its tests, which pass it to the export and must not
  // change it.
  static inline SceneMap* map = nullptr;
  static void SetUpTestSuite() {
    // The catalogue has to be scanned before SceneMap is built, because building its cache relies
    // on the models found there.
    assets = sceneAssets();
    map = new SceneMap();
  }
  static void TearDownTestSuite() {
    delete map;
    AssetCatalog::scan("");
  }
};

}  // namespace

TEST_F(SampleScene, EveryBuiltTriangleFacesItsNormals) {
  const ExportScene scene = buildExportScene(map->net, map->cache, assets, SceneOptions());
  size_t triangles = 0;
  for (const ExportNode& node : scene.nodes) {
    // The matrix tells the two kinds apart: built meshes already lie in world coordinates, while
    // placed models carry a transform.
    if (!isIdentityMatrix(node.matrix)) continue;  // models keep their files' winding
    for (const ExportPrimitive& p : scene.meshes[size_t(node.mesh)].primitives)
      for (size_t i = 0; i + 2 < p.indices.size(); i += 3) {
        const uint32_t a = p.indices[i], b = p.indices[i + 1], c = p.indices[i + 2];
        // The sum is not normalised, as only the sign of the dot product counts. Triangles without
        // area give 0 and pass.
        const vec3 n = p.normals[a] + p.normals[b] + p.normals[c];
        const vec3 face =
            glm::cross(p.positions[b] - p.positions[a], p.positions[c] - p.positions[a]);
        EXPECT_GE(glm::dot(n, face), 0.0f) << node.name << " triangle " << i / 3;
        ++triangles;
      }
  }
  // Guards against a pass that comes from having looked at nothing.
  EXPECT_GT(triangles, 1000u);
}

TEST_F(SampleScene, TwoExportsAreByteIdentical) {
  TempFolder t;
  // Both runs use the same file name and differ in the folder, because the name itself ends up in
  // the output, as in the material file an .obj refers to.
  for (const char* name : {"s.glb", "s.gltf", "s.obj", "s.usda"}) {
    std::string error;
    ASSERT_TRUE(exportScene(map->net, map->cache, assets, t / (std::string("a/") + name),
                            SceneOptions(), &error))
        << error;
    ASSERT_TRUE(exportScene(map->net, map->cache, assets, t / (std::string("b/") + name),
                            SceneOptions(), &error))
        << error;
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(t / "a")) {
    if (!entry.is_regular_file()) continue;
    // Matches files by their path below a/, so sidecars, material files and textures in subfolders
    // are compared along with the scenes.
    const std::string relative = std::filesystem::relative(entry.path(), t / "a").string();
    EXPECT_EQ(readBytes(entry.path().string()), readBytes(t / ("b/" + relative))) << relative;
    ++files;
  }
  EXPECT_GE(files, 10u);
}

// The street kit's ground textures are noise, which PNG stores at some 17
// bits a texel: the textures outweighed the junction's geometry 150 to 1.
// Each image in the GLB is what its mime type says; one without
// transparency costs at most 6 bits a texel, a quarter of its raw RGB (a
// high-quality JPEG's range); one with transparency keeps its PNG.
TEST_F(SampleScene, GlbImagesCostInProportionToTheirTexels) {
  TempFolder t;
  std::string error;
  ASSERT_TRUE(exportScene(map->net, map->cache, assets, t / "s.glb", SceneOptions(), &error))
      << error;
  const Glb glb = readGlb(t / "s.glb");
  size_t opaque = 0;
  for (const Json& image : glb.doc["images"]) {
    // An image leads to a buffer view, and the view's offset and length cut its bytes out of the
    // binary chunk.
    const Json& view = glb.doc["bufferViews"][image["bufferView"].get<size_t>()];
    const std::string bytes =
        glb.bin.substr(view["byteOffset"].get<size_t>(), view["byteLength"].get<size_t>());
    // The format is read from the leading bytes and then held against the mime type, so a wrong
    // label cannot pass.
    const bool jpeg = bytes.compare(0, 3, "\xFF\xD8\xFF") == 0;
    EXPECT_EQ(image["mimeType"], jpeg ? "image/jpeg" : "image/png");
    RgbaImage pixels;
    ASSERT_TRUE(decodeImage(std::vector<uint8_t>(bytes.begin(), bytes.end()), pixels));
    bool cut = false;
    // Starts at byte 3 and steps by 4 to visit the alpha values; one below 255 is enough to count
    // as transparency.
    for (size_t i = 3; i < pixels.pixels.size(); i += 4) cut = cut || pixels.pixels[i] != 255;
    const size_t texels = size_t(pixels.width) * size_t(pixels.height);
    if (cut) {
      EXPECT_FALSE(jpeg) << view;
    } else {
      ++opaque;
      // For an image of 1024 x 1024 texels the limit is 786432 bytes, against 3145728 for raw RGB.
      EXPECT_LE(bytes.size() * 8, texels * 6) << pixels.width << " x " << pixels.height;
    }
  }
  EXPECT_GE(opaque, 3u);  // the ground of the terrain, the roads and the sidewalks
}
