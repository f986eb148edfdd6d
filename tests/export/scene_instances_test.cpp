// Catalogue models in a scene: one mesh per model, one node per placement,
// materials and textures of the model files, and what is left out.
#include "export/scene_instances.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "export/scene_model.h"
#include "export/sensor_tables.h"
#include "geometry/geo_fixtures.h"
#include "geometry/prop_placement.h"
#include "render/asset_catalog.h"
#include "render/model_loader.h"
#include "render/rgba_image.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Two triangles in two materials; the MTL names the texture files.
std::string objText(const std::string& mtl) {
  // Faces count from 1 and read vertex/uv/normal. Wood takes corners 1, 2, 3 and Metal 2, 4, 3, so
  // each material gets one triangle and a primitive of 3 indices.
  return "mtllib " + mtl +
         "\n"
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
         "vt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n"
         "usemtl Wood\nf 1/1/1 2/2/1 3/3/1\n"
         "usemtl Metal\nf 2/2/1 4/2/1 3/3/1\n";
}

// Two materials of one name, one triangle each (glTF keeps both).
const char* kTwinGltf = R"({
  "asset": {"version": "2.0"},
  "buffers": [{"byteLength": 36,
               "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],
  "bufferViews": [{"buffer": 0, "byteLength": 36}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                 "min": [0, 0, 0], "max": [1, 1, 0]}],
  "materials": [{"name": "Paint"},
                {"name": "Paint", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "material": 0},
                             {"attributes": {"POSITION": 0}, "material": 1}]}],
  "nodes": [{"mesh": 0}],
  "scenes": [{"nodes": [0]}],
  "scene": 0
})";

// Loose models in an assets folder, scanned into the process catalogue for
// the test's lifetime.
struct SceneInstances : ::testing::Test {
  TempFolder t;
  std::string assets;
  // Catalogue indices, -1 until SetUp has looked them up.
  int32_t lamp = -1, bench = -1, cutout = -1, broken = -1, twin = -1;

  // The files have to be on disk before the scan, and the lookups have to follow it, because the
  // indices belong to the catalogue that this scan builds.
  void SetUp() override {
    assets = t.folder("assets");
    RgbaImage wood = RgbaImage::filled(4, 4, 120, 80, 40, 250);
    wood.savePng(assets + "/wood.png");
    // Texel 5 of the 4 x 4 image, byte 4 * 5 + 3 = 23, is an alpha value. The other texels stay at
    // 250, so the tests below pin the cut-out limit between 249 and 250.
    wood.pixels[4 * 5 + 3] = 249;  // one texel that cuts
    wood.savePng(assets + "/stencil.png");
    t.file("assets/lamp.obj", objText("lamp.mtl"));
    t.file("assets/lamp.mtl",
           "newmtl Wood\nKd 0.5 0.4 0.3\nmap_Kd wood.png\nnewmtl Metal\nKd 2 0.5 -1\n");
    t.file("assets/Bench A.obj", objText("bench.mtl"));
    t.file("assets/bench.mtl", "newmtl Wood\nKd 1 1 1\nmap_Kd wood.png\nnewmtl Metal\nKd 1 1 1\n");
    t.file("assets/cutout.obj", objText("cutout.mtl"));
    t.file("assets/cutout.mtl", "newmtl Wood\nKd 1 1 1\nmap_Kd stencil.png\nnewmtl Metal\n");
    t.file("assets/broken.obj", "this is no model\n");
    t.file("assets/twin.gltf", kTwinGltf);
    // The setting belongs to the whole process, so it is on for this one scan and off again before
    // anything else runs.
    AssetCatalog::setAllowUnverified(true);
    AssetCatalog::scan(assets);
    AssetCatalog::setAllowUnverified(false);
    // A loose model is found under misc/ and its file name without the extension; a space in the
    // name stays.
    lamp = AssetCatalog::find("misc/lamp");
    bench = AssetCatalog::find("misc/Bench A");
    cutout = AssetCatalog::find("misc/cutout");
    broken = AssetCatalog::find("misc/broken");
    twin = AssetCatalog::find("misc/twin");
    ASSERT_GE(lamp, 0);
    ASSERT_GE(bench, 0);
    ASSERT_GE(cutout, 0);
    // The unreadable model must still be in the catalogue. Its failure then comes when the mesh is
    // loaded, which is the case the tests need.
    ASSERT_GE(broken, 0);
    ASSERT_GE(twin, 0);
  }
  // Scans a folder that the fixture never creates, so the catalogue stops listing models from the
  // temporary folder.
  void TearDown() override { AssetCatalog::scan(t / "none"); }

  // Throws on an unknown key, which fails the test. The reference points into the scene's material
  // table, so take it after the last material has been added.
  const ExportMaterial& material(const ExportScene& scene, const std::string& key) {
    return scene.materials[size_t(scene.materialsByKey.at(key))];
  }
};

glm::mat4 at(float x) {
  glm::mat4 m(1.0f);
  // glm stores matrices by column, so m[3] is the translation: x along the row, 0 up and 2 in z.
  m[3] = vec4(x, 0.0f, 2.0f, 1.0f);
  return m;
}

}  // namespace

TEST_F(SceneInstances, FurnitureSharesOneMeshPerModel) {
  StraightRoad street(60.0f);
  GeoCache cache = windowlessCache();
  cache.update(street.net);
  // Building the street may place furniture of its own. Clearing it leaves the instances added
  // below as the whole input, which the exact counts rely on.
  for (auto& [id, geo] : cache.roads) geo.mesh.instances.clear();
  for (auto& [id, junction] : cache.junctions) junction.mesh.instances.clear();
  MeshData& road = cache.findRoad(street.road)->mesh;
  for (int32_t i = 0; i < 9; ++i) road.instances.push_back({lamp, at(float(i))});
  // This and the next two instances must leave no node: one has no model, one an index beyond the
  // catalogue, one a file that does not load.
  road.instances.push_back({-1, at(0)});
  road.instances.push_back({9999, at(0)});
  road.instances.push_back({broken, at(0)});
  cache.findJunction(street.b)->mesh.instances.push_back({lamp, at(60)});

  ExportScene scene;
  scene.meshNamed("Roads");  // one node before the lamps
  ModelMeshCache models;
  addSceneFurniture(scene, models, cache, assets, {street.road}, {street.a, street.b});
  // Ten lamps add a single mesh behind Roads.
  ASSERT_EQ(scene.meshes.size(), 2u);
  EXPECT_EQ(scene.meshes[1].name, "lamp");
  EXPECT_TRUE(scene.meshesByName.count("Roads"));
  EXPECT_FALSE(scene.meshesByName.count("lamp"));  // no node of its own
  // One node for Roads, nine lamps on the road and one on the junction.
  ASSERT_EQ(scene.nodes.size(), 11u);
  // The number in a name is the node's own index in the scene, not a count per model, so the first
  // lamp is 1 because Roads is 0.
  for (size_t i = 1; i < 11; ++i) {
    EXPECT_EQ(scene.nodes[i].name, "Furniture_lamp_" + std::to_string(i));
    EXPECT_EQ(scene.nodes[i].mesh, 1);
    EXPECT_EQ(scene.nodes[i].extras,
              semanticExtras(propSemanticClass(lamp), propSensorMaterial(lamp)));
  }
  // Node 3 is the third lamp, placed at x = 2. Node 10 is the junction's lamp, so roads are walked
  // before junctions.
  EXPECT_EQ(scene.nodes[3].matrix, at(2.0f));
  EXPECT_EQ(scene.nodes[10].matrix, at(60.0f));
  EXPECT_EQ(models.at(broken), -1);  // tried once, remembered

  // A prop of the same model reuses the mesh; one of a model the
  // catalogue does not know is left out.
  Prop prop;
  prop.model = "misc/lamp";
  prop.pos = vec3(3, 0, 4);
  prop.yaw = 30.0f;
  Prop unknown = prop;
  unknown.model = "misc/nowhere";
  // The unknown model comes first, so skipping it must not use up a number: the lamp prop still
  // becomes node 11.
  street.net.props = {unknown, prop};
  addSceneProps(scene, models, street.net, assets);
  ASSERT_EQ(scene.meshes.size(), 2u);
  ASSERT_EQ(scene.nodes.size(), 12u);
  EXPECT_EQ(scene.nodes[11].name, "Prop_lamp_11");
  EXPECT_EQ(scene.nodes[11].mesh, 1);
  EXPECT_EQ(scene.nodes[11].matrix, propMatrix(prop));
}

TEST_F(SceneInstances, NamesCountTheNodesBefore) {
  ExportScene scene;
  // Seventeen named meshes bring seventeen nodes, so the prop that follows gets index 17 and that
  // number in its name.
  for (int32_t i = 0; i < 17; ++i) scene.meshNamed("Mesh" + std::to_string(i));
  Network net;
  Prop prop;
  prop.model = "misc/Bench A";
  net.props = {prop};
  ModelMeshCache models;
  addSceneProps(scene, models, net, assets);
  ASSERT_EQ(scene.nodes.size(), 18u);
  EXPECT_EQ(scene.nodes[17].name, "Prop_Bench_A_17");
  EXPECT_EQ(scene.meshes.back().name, "Bench_A");
}

TEST_F(SceneInstances, MaterialsAndTextures) {
  ExportScene scene;
  ModelMeshCache models;
  const int32_t lampMesh = modelMesh(scene, models, assets, lamp);
  ASSERT_GE(modelMesh(scene, models, assets, bench), 0);
  ASSERT_GE(modelMesh(scene, models, assets, cutout), 0);
  ASSERT_GE(lampMesh, 0);
  // A second request returns the remembered index and adds no mesh.
  EXPECT_EQ(modelMesh(scene, models, assets, lamp), lampMesh);
  EXPECT_EQ(modelMesh(scene, models, assets, broken), -1);
  EXPECT_EQ(modelMesh(scene, models, assets, -1), -1);
  // modelMesh fills meshes, materials and images but places nothing; nodes come from the furniture
  // and prop functions.
  EXPECT_TRUE(scene.nodes.empty());

  const ExportMaterial& wood = material(scene, "model:misc/lamp:Wood");
  EXPECT_EQ(wood.name, "lamp_Wood");
  EXPECT_NEAR(wood.baseColor.x, 0.5f, 1e-6f);
  // The opacity of the colour stays 1 although the texture's alpha is 250.
  EXPECT_EQ(wood.baseColor.w, 1.0f);
  EXPECT_EQ(wood.alphaMask, 0);  // alpha 250 everywhere
  EXPECT_EQ(wood.blend, 0);
  EXPECT_TRUE(wood.extras.is_null());
  const ExportMaterial& metal = material(scene, "model:misc/lamp:Metal");
  EXPECT_EQ(metal.baseColor, vec4(1.0f, 0.5f, 0.0f, 1.0f));  // clamped
  EXPECT_EQ(metal.texture, -1);
  EXPECT_EQ(material(scene, "model:misc/Bench A:Wood").name, "Bench_A_Wood");
  EXPECT_EQ(material(scene, "model:misc/cutout:Wood").alphaMask, 1);  // one texel at 249

  // wood.png is stored once for both models that use it.
  EXPECT_EQ(material(scene, "model:misc/Bench A:Wood").texture, wood.texture);
  // The two are wood.png and stencil.png.
  EXPECT_EQ(scene.images.size(), 2u);

  const ExportMesh& mesh = scene.meshes[size_t(lampMesh)];
  EXPECT_EQ(mesh.name, "lamp");
  ASSERT_EQ(mesh.primitives.size(), 2u);
  for (const ExportPrimitive& p : mesh.primitives) {
    EXPECT_EQ(p.indices.size(), 3u);
    // Normals and uvs run parallel to the positions, one of each per vertex.
    EXPECT_EQ(p.normals.size(), p.positions.size());
    EXPECT_EQ(p.uvs.size(), p.positions.size());
    EXPECT_TRUE(p.entityIds.empty());
  }
}

TEST_F(SceneInstances, SubMeshesOfOneMaterialNameShareAPrimitive) {
  LoadedModel loaded;
  ASSERT_TRUE(loadModel(assets + "/twin.gltf", assets, loaded));
  ASSERT_EQ(loaded.meshes.size(), 2u);
  // Checks the premise: without two sub-meshes of one name from the loader, the single primitive
  // below would prove nothing.
  ASSERT_EQ(loaded.meshes[0].name, loaded.meshes[1].name);
  ExportScene scene;
  ModelMeshCache models;
  const int32_t mesh = modelMesh(scene, models, assets, twin);
  ASSERT_GE(mesh, 0);
  ASSERT_EQ(scene.meshes[size_t(mesh)].primitives.size(), 1u);
  const ExportPrimitive& p = scene.meshes[size_t(mesh)].primitives[0];
  // Three vertices from each sub-mesh. The second one's indices 0, 1, 2 are moved up by the three
  // vertices already there and become 3, 4, 5.
  EXPECT_EQ(p.positions.size(), 6u);
  EXPECT_EQ(p.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(material(scene, "model:misc/twin:Paint").name, "twin_Paint");
}
