// The glTF and GLB writer on hand-made scenes: container layout, document
// members, buffer alignment, texture files and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "export/gltf_writer.h"
#include "scene_fixtures.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;
using Json = nlohmann::json;

namespace {

// Writes scenes with writeGltf into a temporary folder and checks what can be read back, through
// readGlb for the binary container and by parsing the JSON for the text form. Tests either use the
// fixture's ready scene or build a tiny one whose byte counts can be worked out by hand. The
// scene's image files lie in the same temporary folder, so t has to stay declared before scene, as
// members are initialised in that order. GoogleTest makes a new fixture for each test, which lets
// a test change scene or put obstacles in the folder without touching the others. The shared error
// string carries the writer's message into the failure output.
struct Gltf : ::testing::Test {
  TempFolder t;
  ExportScene scene = smallScene(t.folder("images"));
  std::string error;

  // A failed write is recorded but does not stop the test, because ASSERT macros cannot be used in
  // a function that returns a value. Calls without a name write over the same scene.glb, so the
  // result must be read before the next call, as happens here.
  Glb writeGlb(const ExportScene& s, const std::string& name = "scene.glb") {
    EXPECT_TRUE(writeGltf(s, t / name, true, &error)) << error;
    return readGlb(t / name);
  }
};

}  // namespace

TEST_F(Gltf, GlbContainerAndBufferViews) {
  const Glb glb = writeGlb(scene);
  const Json& doc = glb.doc;
  EXPECT_EQ(doc["asset"], Json::parse(R"({"version":"2.0","generator":"Tarvane"})"));
  EXPECT_EQ(doc["scene"], 0);
  EXPECT_EQ(doc["scenes"], Json::parse(R"([{"name":"Tarvane scene","nodes":[0,1,2,3,4]}])"));
  EXPECT_EQ(doc["samplers"], Json::parse(R"([{"magFilter":9729,"minFilter":9987,)"
                                         R"("wrapS":10497,"wrapT":10497}])"));
  ASSERT_EQ(doc["buffers"].size(), 1u);
  // Comparing the whole object also proves that there is no uri: in a GLB the first buffer without
  // one means the binary chunk.
  EXPECT_EQ(doc["buffers"][0], Json({{"byteLength", glb.bin.size()}}));
  // Views lie in order, each on a 4-byte boundary, the first at 0.
  size_t end = 0;
  for (const Json& view : doc["bufferViews"]) {
    const size_t offset = view["byteOffset"];
    EXPECT_EQ(offset % 4, 0u);
    EXPECT_GE(offset, end);
    // Together with the two checks above this leaves one possible offset, the previous end rounded
    // up to a multiple of 4. After an end of 1001 only 1004 passes.
    EXPECT_LT(offset, end + 4);
    end = offset + size_t(view["byteLength"]);
  }
  EXPECT_EQ(doc["bufferViews"][0]["byteOffset"], 0);
  EXPECT_LE(end, glb.bin.size());
  // The chunk itself is filled up to a multiple of 4, so at most three bytes may follow the last
  // view.
  EXPECT_LT(glb.bin.size() - end, 4u);
  // Two embedded images, then per primitive its vertex and index arrays.
  EXPECT_EQ(doc["images"][0]["mimeType"], "image/png");
  // The target tells vertex data from index data, so a view that holds an image has none.
  EXPECT_FALSE(doc["bufferViews"][0].contains("target"));
  const Json& roads = doc["meshes"][0]["primitives"][0];
  // The primitive holds the number of an accessor, the accessor that of a buffer view, and the
  // view the place in the binary chunk. The checks below follow this chain.
  const Json& positions = doc["accessors"][size_t(roads["attributes"]["POSITION"])];
  EXPECT_EQ(positions["type"], "VEC3");
  // 5126 is glTF's code for 32-bit floats; 5125, expected for the indices below, is the one for
  // unsigned 32-bit integers.
  EXPECT_EQ(positions["componentType"], 5126);
  EXPECT_EQ(positions["count"], 6);
  // glTF demands these bounds for positions. They are taken per axis, so neither corner needs to
  // be a vertex of the mesh.
  EXPECT_EQ(positions["min"], Json::parse("[0.0,0.0,-3.0]"));
  EXPECT_EQ(positions["max"], Json::parse("[10.0,2.5,10.0]"));
  const Json& indices = doc["accessors"][size_t(roads["indices"])];
  EXPECT_EQ(indices["componentType"], 5125);
  EXPECT_EQ(indices["type"], "SCALAR");
  EXPECT_FALSE(indices.contains("min"));
  // 34963 marks an index array and 34962 a vertex array; swapping them would make loaders bind the
  // data wrongly.
  EXPECT_EQ(doc["bufferViews"][size_t(indices["bufferView"])]["target"], 34963);
  EXPECT_EQ(doc["bufferViews"][size_t(positions["bufferView"])]["target"], 34962);
  // Without a mode glTF takes the primitive as a triangle list, which is what the six indices
  // form.
  EXPECT_FALSE(roads.contains("mode"));
  // The indices as written.
  const Json& view = doc["bufferViews"][size_t(indices["bufferView"])];
  std::vector<uint32_t> written(6);
  // Six indices of 4 bytes make 24. They are copied out because a byte string gives no promise of
  // alignment for uint32_t.
  std::memcpy(written.data(), glb.bin.data() + size_t(view["byteOffset"]), 24);
  EXPECT_EQ(written, scene.meshes[0].primitives[0].indices);
}

TEST_F(Gltf, JsonChunkIsPaddedWithBlanks) {
  // Attribution text long enough for a JSON text of 1001 bytes.
  ExportScene s;
  const size_t plain = writeGlb(s).doc.dump().size();
  // Counts the comma too, as the asset object already has other members. The letters filled in
  // later need no escapes, so each adds exactly one byte.
  const std::string copyrightMember = R"(,"copyright":"")";
  // 1001 leaves a remainder of 1 when divided by 4, the case that needs the most fill: three
  // blanks up to 1004.
  const size_t target = 1001;
  // Both sides are unsigned, so a longer plain document would make the subtraction below wrap
  // round to a huge length.
  ASSERT_LT(plain + copyrightMember.size(), target);
  s.attribution = std::string(target - plain - copyrightMember.size(), 'a');
  const Glb glb = writeGlb(s);
  EXPECT_EQ(glb.doc.dump().size(), target);
  EXPECT_EQ(glb.json.size(), target + 3);
  // Blanks are legal after a JSON text, while zero bytes would break a parser that is given the
  // whole chunk.
  EXPECT_EQ(glb.json.substr(target), "   ");
  EXPECT_EQ(glb.doc["asset"]["copyright"], s.attribution);
}

TEST_F(Gltf, OddImageIsFollowedByZeroBytes) {
  ModelTexture odd;
  odd.key = "odd";
  odd.formatHint = "png";
  // The bytes are no real PNG, so the test also needs the writer to embed them as they are. A
  // value other than zero keeps image bytes distinguishable from the fill after them.
  odd.bytes.assign(1001, 0xAB);
  ExportScene s;
  const int32_t material = s.addMaterial("m", sceneMaterial("M", glm::vec4(1.0f), s.addImage(odd)));
  // One triangle gives three vertices: 3 x 12 bytes of positions, the same of normals and 3 x 8 of
  // uvs.
  addTriangle(s.meshNamed("Roads").primitiveFor(material), {0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  const Glb glb = writeGlb(s);
  EXPECT_EQ(glb.doc["bufferViews"][0],
            Json::parse(R"({"buffer":0,"byteOffset":0,"byteLength":1001})"));
  // 1001 rounded up to a multiple of 4. The byteLength above stays 1001, so the fill is not part
  // of the image.
  EXPECT_EQ(glb.doc["bufferViews"][1]["byteOffset"], 1004);
  EXPECT_EQ(glb.bin.substr(1001, 3), std::string(3, '\0'));
  // Positions (36 bytes) and normals (36) need no fill; uvs (24) neither.
  EXPECT_EQ(glb.doc["bufferViews"][2]["byteOffset"], 1004 + 36);
  EXPECT_EQ(glb.doc["bufferViews"][3]["byteOffset"], 1004 + 72);
  // The index array comes last, after 36 + 36 + 24 = 96 bytes of vertex data.
  EXPECT_EQ(glb.doc["bufferViews"][4]["byteOffset"], 1004 + 96);
}

TEST_F(Gltf, MaterialsNodesAndEntityIds) {
  // Set before writing, so that the first material shows extras being passed on while the other
  // two show that the member is absent without them.
  scene.materials[0].extras = {{"semantic", {{"class", "road"}}}};
  const Json doc = writeGlb(scene).doc;
  const struct {
    size_t index;
    const char* json;
  } materials[] = {
      {0, R"({"name":"Asphalt","doubleSided":true,"extras":{"semantic":{"class":"road"}},)"
          R"("pbrMetallicRoughness":{"baseColorFactor":[1.0,1.0,1.0,1.0],)"
          R"("baseColorTexture":{"index":0},"metallicFactor":0,"roughnessFactor":0.9}})"},
      {1, R"({"name":"Water","doubleSided":true,"alphaMode":"BLEND",)"
          R"("pbrMetallicRoughness":{"baseColorFactor":[0.07999999821186066,)"
          R"(0.30000001192092896,0.3400000035762787,0.75],)"
          R"("metallicFactor":0,"roughnessFactor":0.1}})"},
      {2, R"({"name":"Paint","doubleSided":true,"alphaMode":"MASK","alphaCutoff":0.45,)"
          R"("pbrMetallicRoughness":{"baseColorFactor":[1.0,1.0,1.0,1.0],)"
          R"("baseColorTexture":{"index":1},"metallicFactor":0,"roughnessFactor":0.9}})"},
  };
  // Whole objects are compared, so a surplus member fails as well: the opaque material must not
  // name an alphaMode. The long decimals are floats widened to double, such as 0.08f, and have to
  // match exactly.
  for (const auto& m : materials)
    EXPECT_EQ(doc["materials"][m.index], Json::parse(m.json)) << m.index;
  // Each texture pairs the one shared sampler with its own image, so texture and image numbers
  // agree.
  EXPECT_EQ(doc["textures"], Json::parse(R"([{"sampler":0,"source":0},{"sampler":0,"source":1}])"));

  // Identity nodes have no matrix; moved ones the 16 values column by column.
  EXPECT_EQ(doc["nodes"][0], Json::parse(R"({"name":"Roads","mesh":0})"));
  const Json& prop = doc["nodes"][3];
  EXPECT_EQ(prop["mesh"], 3);
  EXPECT_EQ(prop["extras"], Json::parse(R"({"semantic":{"class":"static"}})"));
  // Column by column the translation (5, 0, 2) lands in values 12 to 14; written by rows it would
  // end up in 3, 7 and 11.
  EXPECT_EQ(prop["matrix"],
            Json::parse("[1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 5.0,0.0,2.0,1.0]"));
  // Works in both directions: the attribute must be there on the edge line mesh and must be
  // missing on every other one. Its leading underscore is glTF's mark for application-specific
  // attributes.
  for (size_t m = 0; m < doc["meshes"].size(); ++m)
    EXPECT_EQ(doc["meshes"][m]["primitives"][0]["attributes"].contains("_ENTITY_ID"),
              doc["meshes"][m]["name"] == "Markings_edge_line")
        << m;
}

TEST_F(Gltf, SceneWithoutImagesKeepsItsSampler) {
  ExportScene s;
  // The -1 stands for no image; the material gets one further down, after it has been added to the
  // scene.
  const int32_t water = s.addMaterial("water", sceneMaterial("Water", glm::vec4(0.5f), -1, 0, 1));
  addTriangle(s.meshNamed("Water").primitiveFor(water), {0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  // An image without readable bytes is left out, and so is its texture.
  s.materials[0].texture = s.addImageFile(t / "missing.png");
  const Json doc = writeGlb(s).doc;
  EXPECT_FALSE(doc.contains("images"));
  EXPECT_FALSE(doc.contains("textures"));
  EXPECT_EQ(doc["samplers"].size(), 1u);
  // The material still refers to the image in the scene. Were the reference written, it would
  // point at a texture the document does not have.
  EXPECT_FALSE(doc["materials"][0]["pbrMetallicRoughness"].contains("baseColorTexture"));
}

TEST_F(Gltf, EmptySceneHasNoEmptyArraysAndNoBuffer) {
  for (bool glb : {true, false}) {
    const std::string path = t / (glb ? "empty.glb" : "empty.gltf");
    ASSERT_TRUE(writeGltf(ExportScene(), path, glb, &error)) << error;
    Json doc;
    if (glb) {
      const Glb file = readGlb(path);
      EXPECT_EQ(file.bin, "");
      // 12 bytes of file header and 8 of chunk header come before the JSON. An empty binary chunk
      // would add 8 more and fail here.
      EXPECT_EQ(readBytes(path).size(), 20 + file.json.size());
      doc = file.doc;
    } else {
      doc = Json::parse(readBytes(path));
      // The text form must not leave an empty buffer file or texture folder beside the document.
      EXPECT_FALSE(std::filesystem::exists(t / "empty.bin"));
      EXPECT_FALSE(std::filesystem::exists(t / "empty_textures"));
    }
    // The scene has no nodes member at all, since glTF does not allow empty arrays.
    EXPECT_EQ(doc, Json::parse(R"({"asset":{"generator":"Tarvane","version":"2.0"},"scene":0,)"
                               R"("scenes":[{"name":"Tarvane scene"}],"samplers":[{"magFilter":)"
                               R"(9729,"minFilter":9987,"wrapS":10497,"wrapT":10497}]})"))
        << glb;
  }
}

TEST_F(Gltf, TextFormWritesBufferAndTextures) {
  const struct {
    const char* output;
    const char* bin;
    const char* folder;
    const char* uriStem;
  } cases[] = {
      {"out/scene.gltf", "out/scene.bin", "out/scene_textures", "scene"},
      // References are percent-encoded, the files keep their names.
      {"out/my scène.gltf", "out/my scène.bin", "out/my scène_textures", "my%20sc%C3%A8ne"},
  };
  for (const auto& c : cases) {
    // Does nothing in the second round, when the folder is already there.
    std::filesystem::create_directories(t / "out");
    ASSERT_TRUE(writeGltf(scene, t / c.output, false, &error)) << error;
    const std::string text = readBytes(t / c.output);
    EXPECT_EQ(text.substr(0, 4), "{\n \"") << "one blank per level";
    const Json doc = Json::parse(text);
    const std::string uri = c.uriStem;
    // The reference is relative to the document, so it has no out/ in front. In the second case
    // the blank becomes %20 and the two UTF-8 bytes of the accented letter become %C3%A8.
    EXPECT_EQ(doc["buffers"][0]["uri"], uri + ".bin");
    EXPECT_EQ(doc["buffers"][0]["byteLength"], readBytes(t / c.bin).size());
    EXPECT_EQ(doc["images"], Json::parse(R"([{"uri":")" + uri +
                                         R"(_textures/tex0_T_Asphalt.png"},)"
                                         R"({"uri":")" +
                                         uri + R"(_textures/tex1_T_Street_Decals.png"}])"));
    // The texture is a byte for byte copy of its source, not an image encoded anew.
    EXPECT_EQ(readBytes(std::string(t / c.folder) + "/tex1_T_Street_Decals.png"),
              readBytes(t / "images/T_Street_Decals.png"));
  }
}

TEST_F(Gltf, FailuresKeepTheOldFiles) {
  const std::string glbPath = t / "scene.glb";
  const std::string gltfPath = t / "scene.gltf";
  const struct {
    const char* blocker;  // a file or folder in the way
    bool folder;
    bool glb;
    std::string error;
  } cases[] = {
      {"scene.glb", true, true, "cannot write " + glbPath},
      // The buffer belongs to the document: its failure names the document.
      {"scene.bin", true, false, "cannot write " + gltfPath},
      {"scene_textures", false, false,
       "cannot create " + t / "scene_textures" + ": Not a directory"},
      {"scene_textures/tex0_T_Asphalt.png", true, false,
       "cannot write " + t / "scene_textures/tex0_T_Asphalt.png"},
  };
  // Blockers of earlier rounds are removed first, or a case could fail for the wrong reason.
  // remove_all takes files and folders alike and accepts paths that do not exist.
  for (const auto& c : cases) {
    std::filesystem::remove_all(t / "scene_textures");
    std::filesystem::remove_all(t / "scene.bin");
    std::filesystem::remove_all(glbPath);
    const std::string target = c.glb ? glbPath : gltfPath;
    // In the GLB case the blocker sits on the target itself, so there is no old document to keep.
    if (!c.glb) t.file("scene.gltf", "old");
    // A file inside turns the blocker into a folder that is not empty, which a written file cannot
    // replace.
    if (c.folder)
      t.file(std::string(c.blocker) + "/in");
    else
      t.file(c.blocker);
    error.clear();
    EXPECT_FALSE(writeGltf(scene, target, c.glb, &error)) << c.blocker;
    EXPECT_EQ(error, c.error);
    if (!c.glb) {
      EXPECT_EQ(readBytes(gltfPath), "old") << c.blocker;
    }
    // The texture folder the failed export made is gone again.
    if (std::string(c.blocker).rfind("scene_textures", 0) != 0) {
      // rfind from position 0 tests for a prefix. It leaves out the cases in which the test itself
      // put something at scene_textures.
      EXPECT_FALSE(std::filesystem::exists(t / "scene_textures")) << c.blocker;
    }
  }
}

TEST_F(Gltf, SameSceneSameBytes) {
  for (bool glb : {true, false}) {
    const std::string a = t / (glb ? "a.glb" : "a.gltf");
    // Only the folder differs. The text form names its buffer and textures after the document, so
    // another file name would change the bytes.
    const std::string b = t / (glb ? "b/a.glb" : "b/a.gltf");
    std::filesystem::create_directories(t / "b");
    ASSERT_TRUE(writeGltf(scene, a, glb));
    ASSERT_TRUE(writeGltf(scene, b, glb));
    EXPECT_EQ(readBytes(a), readBytes(b));
  }
}
