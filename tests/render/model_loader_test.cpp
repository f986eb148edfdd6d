/*
 * Checks loadModel, resolveTexturePath, packImageIndex and heightBandFootprints against small
 * models, most of them written as text into a temporary folder. The usual path is to write a model
 * and its images, call loadModel with the model's path and a pack folder (empty for none), then
 * inspect the meshes, textures and bounds left in a LoadedModel. Meshes refer to textures by
 * index, with -1 for none, so tests look at both the list and the index. Files a pack lookup
 * should find must exist before the first lookup in that pack, because its image index is kept
 * afterwards.
 */
#include "render/model_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "render/rgba_image.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Two groups of two triangles each, both using one material.
const char* kTwoGroupsObj =
    "mtllib two.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 0 0 1\nv 1 0 1\n"
    "g a\nusemtl red\nf 1 2 3\nf 2 4 3\n"
    "g b\nusemtl red\nf 1 5 6\nf 1 6 2\n";

// A glTF of four triangles using the materials in order, so assimp keeps
// their indices: material 3 has no name and a black base colour with a
// texture; material 1 names the same texture.
std::string texturedGltf() {
  // The four primitives share one triangle and differ only in material number. The buffer holds 36
  // bytes of positions (3 vertices x 3 floats x 4 bytes), then 6 bytes of 16-bit indices starting
  // at offset 36. Changing either means changing the buffer, view and accessor sizes together.
  std::string primitives;
  for (int m = 0; m < 4; ++m)
    primitives += std::string(m ? "," : "") +
                  R"({"attributes":{"POSITION":0},"indices":1,"material":)" + std::to_string(m) +
                  "}";
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
"meshes":[{"primitives":[)" +
         primitives + R"(]}],
"materials":[{"name":"a"},{"name":"b","pbrMetallicRoughness":{"baseColorTexture":{"index":0}}},
  {"name":"c"},{"pbrMetallicRoughness":{"baseColorFactor":[0,0,0,1],"baseColorTexture":{"index":0}}}],
"textures":[{"source":0}],"images":[{"uri":"tex.png"}],
"buffers":[{"byteLength":44,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAABAAIAAAA="}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],
"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
  {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";
}

// Counts index triples, so it holds only for meshes stored as triangle lists.
size_t triangleCount(const LoadedModel& model) {
  size_t n = 0;
  for (const ModelMesh& m : model.meshes) n += m.indices.size() / 3;
  return n;
}

}  // namespace

TEST(ModelLoader, GroupsSharingAMaterialBecomeOneMesh) {
  TempFolder dir;
  dir.file("two.obj", kTwoGroupsObj);
  dir.file("two.mtl", "newmtl red\nKd 1 0.5 0\n");
  LoadedModel model;
  std::string error;
  ASSERT_TRUE(loadModel(dir / "two.obj", "", model, &error)) << error;
  // Both groups use red, so their 2 + 2 triangles land in one mesh with 4 x 3 = 12 indices, named
  // after the material and not after group a or b.
  ASSERT_EQ(model.meshes.size(), 1u);
  const ModelMesh& mesh = model.meshes[0];
  EXPECT_EQ(mesh.name, "red");
  EXPECT_EQ(mesh.colour, glm::vec3(1.0f, 0.5f, 0.0f));
  EXPECT_EQ(mesh.texture, -1);
  EXPECT_EQ(mesh.indices.size(), 12u);
  // Offset indices reach every vertex, and only those.
  const std::set<uint32_t> used(mesh.indices.begin(), mesh.indices.end());
  // As many distinct indices as vertices, with the largest below the vertex count, means the
  // indices are exactly 0 to n - 1. If the second group's indices were not shifted past the first
  // group's vertices, some vertices would stay unused and the two counts would differ.
  EXPECT_EQ(used.size(), mesh.vertices.size());
  EXPECT_LT(*used.rbegin(), mesh.vertices.size());
  for (const ModelVertex& v : mesh.vertices) EXPECT_EQ(v.colour, mesh.colour);
  EXPECT_EQ(model.boundsMin, glm::vec3(0.0f));
  EXPECT_EQ(model.boundsMax, glm::vec3(1.0f));
  EXPECT_TRUE(model.hasMeshes);
}

TEST(ModelLoader, UnnamedMaterialsAndSharedTextures) {
  TempFolder dir;
  dir.file("m.gltf", texturedGltf());
  ASSERT_TRUE(RgbaImage::filled(2, 2, 9, 9, 9).savePng(dir / "tex.png"));
  LoadedModel model;
  std::string error;
  ASSERT_TRUE(loadModel(dir / "m.gltf", "", model, &error)) << error;
  // No two primitives share a material, so nothing is merged and the mesh index equals the
  // material number in the checks below.
  ASSERT_EQ(model.meshes.size(), 4u);
  EXPECT_EQ(model.meshes[0].name, "a");
  EXPECT_EQ(model.meshes[0].texture, -1);
  EXPECT_EQ(model.meshes[1].name, "b");
  EXPECT_EQ(model.meshes[3].name, "material3");
  EXPECT_EQ(model.meshes[3].colour, glm::vec3(1.0f));  // black factor does not hide the texture
  // Materials 1 and 3 name the same image: it is listed once and both meshes hold index 0.
  ASSERT_EQ(model.textures.size(), 1u);
  EXPECT_EQ(model.meshes[1].texture, 0);
  EXPECT_EQ(model.meshes[3].texture, 0);
  EXPECT_EQ(model.textures[0].filePath, dir / "tex.png");
  // For an image read from disk the key is its path; EmbeddedImages shows the other form, which
  // starts with the model's path and a '#'.
  EXPECT_EQ(model.textures[0].key, model.textures[0].filePath);
}

// Packs three bytes into 24 bits and emits four 6-bit digits, padding a short last group with '='.
// For the single byte 0xFF, n is 0xFF0000, the digits are 63 and 48, and the result is "/w==".
// Empty input gives an empty string.
std::string base64(const std::vector<uint8_t>& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

// An image inside the model file travels as its encoded bytes and decodes.
TEST(ModelLoader, EmbeddedImages) {
  TempFolder dir;
  const RgbaImage image = RgbaImage::filled(2, 1, 200, 10, 20);
  std::vector<uint8_t> png;
  ASSERT_TRUE(encodePng(image, png));
  std::string gltf = texturedGltf();
  // The search text includes the file name, so it matches the image's uri and not the buffer's
  // data uri, which comes later in the text.
  const std::string uri = R"("uri":"tex.png")";
  gltf.replace(gltf.find(uri), uri.size(), R"("uri":"data:image/png;base64,)" + base64(png) + "\"");
  const std::string path = dir.file("embedded.gltf", gltf);
  LoadedModel model;
  std::string error;
  ASSERT_TRUE(loadModel(path, "", model, &error)) << error;
  ASSERT_EQ(model.textures.size(), 1u);
  const ModelTexture& t = model.textures[0];
  EXPECT_TRUE(t.filePath.empty());
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. What
  // follows the '#' is left open.
  EXPECT_EQ(t.key.rfind(path + "#", 0), 0u) << t.key;
  EXPECT_EQ(t.formatHint, "png");
  // The bytes must be the encoded PNG untouched, because imageBytes hands them on below without
  // encoding them again.
  EXPECT_EQ(t.bytes, png);
  std::vector<uint8_t> pixels;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(t.decodePixels(pixels, w, h));
  EXPECT_EQ(pixels, image.pixels);
  std::vector<uint8_t> bytes;
  std::string extension;
  ASSERT_TRUE(t.imageBytes(bytes, extension));
  EXPECT_EQ(extension, "png");
  EXPECT_EQ(bytes, png);
}

// Lookup goes from the path beside the model to the pack's index, first by lower-cased file name
// and then by stem. Backslashes count as folder separators. An empty result means nothing was
// found.
TEST(ModelLoader, ResolvesTexturePaths) {
  TempFolder dir;
  dir.file("pack/Textures/wall.png");
  dir.file("pack/Textures/deep/Brick.JPG");
  dir.file("pack/models/local.png");
  // A second wall.png inside the pack. The first two cases expect the copy in pack/Textures all
  // the same, while the case without a pack finds this one through its path relative to the model.
  dir.file("pack/models/Textures/wall.png");
  dir.file("pack/readme.txt");
  const std::string models = dir / "pack/models";
  const std::string pack = dir / "pack";
  struct Case {
    const char* texture;
    std::string pack;
    std::string expected;
  };
  const Case cases[] = {
      {"textures\\Wall.PNG", pack, dir / "pack/Textures/wall.png"},  // by lower-cased name
      {"wall.tga", pack, dir / "pack/Textures/wall.png"},            // by stem
      {"sub\\brick.dds", pack, dir / "pack/Textures/deep/Brick.JPG"},
      {"local.png", pack, models + "/local.png"},  // beside the model first
      {"Textures\\wall.png", "", models + "/Textures/wall.png"},
      {"readme.png", pack, ""},  // only images are indexed
      {"wall.tga", "", ""},      // no pack: no search
      {"missing.png", pack, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolveTexturePath(c.texture, models, c.pack), c.expected) << c.texture;

  // The index is built once: later files are not seen.
  dir.file("pack/late.png");
  // The earlier cases already built the index for this pack, so a file added now is missing both
  // from the lookup and from the index itself.
  EXPECT_EQ(resolveTexturePath("late.png", models, pack), "");
  EXPECT_EQ(packImageIndex(pack).count("late.png"), 0u);
}

// Joins the two halves: the material's backslashed, wrongly capitalised path is resolved through
// the pack while the model loads. The black Kd becomes white because a texture was found, as a
// black factor would multiply it away.
TEST(ModelLoader, TextureThroughThePackIndex) {
  TempFolder dir;
  dir.file("pack/Textures/wall.png");
  dir.file("pack/models/two.obj", kTwoGroupsObj);
  dir.file("pack/models/two.mtl", "newmtl red\nKd 0 0 0\nmap_Kd textures\\Wall.PNG\n");
  LoadedModel model;
  ASSERT_TRUE(loadModel(dir / "pack/models/two.obj", dir / "pack", model));
  ASSERT_EQ(model.textures.size(), 1u);
  EXPECT_EQ(model.textures[0].filePath, dir / "pack/Textures/wall.png");
  EXPECT_EQ(model.meshes[0].texture, 0);
  EXPECT_EQ(model.meshes[0].colour, glm::vec3(1.0f));
}

// The material names no texture, so the loader looks for a base colour image whose name starts
// with the model's stem, ignoring case: "rock" finds Rock_BaseColor.png and passes over
// Rock_Normal.png.
TEST(ModelLoader, BaseColourFileBesideTheModel) {
  TempFolder dir;
  dir.file("rock.obj", "mtllib rock.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl grey\nf 1 2 3\n");
  dir.file("rock.mtl", "newmtl grey\nKd 0.5 0.5 0.5\n");
  dir.file("Rock_BaseColor.png");
  dir.file("Rock_Normal.png");
  LoadedModel model;
  ASSERT_TRUE(loadModel(dir / "rock.obj", "", model));
  ASSERT_EQ(model.textures.size(), 1u);
  EXPECT_EQ(model.textures[0].filePath, dir / "Rock_BaseColor.png");
  EXPECT_EQ(model.meshes[0].texture, 0);
  EXPECT_EQ(model.meshes[0].colour, glm::vec3(1.0f));
  // The grey must be replaced in the vertices as well as in the mesh, or it would still darken the
  // texture.
  for (const ModelVertex& v : model.meshes[0].vertices) EXPECT_EQ(v.colour, glm::vec3(1.0f));

  // Two candidates: none is taken.
  dir.file("Rock_Albedo.jpg");
  // Loading into the same object again also shows that the texture of the first load is dropped.
  // With the choice ambiguous, the material's own Kd of 0.5 comes back.
  ASSERT_TRUE(loadModel(dir / "rock.obj", "", model));
  EXPECT_TRUE(model.textures.empty());
  EXPECT_EQ(model.meshes[0].texture, -1);
  EXPECT_EQ(model.meshes[0].colour, glm::vec3(0.5f));
}

TEST(ModelLoader, Failures) {
  TempFolder dir;
  // Line elements parse as valid OBJ but yield no triangles, so the failure comes from the
  // loader's own check, with a message that can be compared in full.
  const std::string lines = dir.file("lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n");
  LoadedModel model;
  std::string error;
  EXPECT_FALSE(loadModel(lines, "", model, &error));
  EXPECT_EQ(error, "no triangle meshes in " + lines);
  EXPECT_FALSE(model.hasMeshes);
  EXPECT_TRUE(model.meshes.empty());

  // Cleared before each further load, so that a message left from the previous failure cannot
  // satisfy the next check.
  error.clear();
  EXPECT_FALSE(loadModel(dir / "missing.obj", "", model, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(loadModel(dir.file("junk.gltf", "{ not json"), "", model, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(loadModel(dir / "missing.obj", "", model));  // no error text wanted
}

// A glTF written by assimp from an OBJ has the triangles assimp reports.
TEST(ModelLoader, GltfExportedByAssimp) {
  const std::string assimp = findTool("assimp");
  if (assimp.empty()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
  TempFolder dir;
  dir.file("two.obj", kTwoGroupsObj);
  dir.file("two.mtl", "newmtl red\nKd 1 0 0\n");
  for (const char* format : {"gltf2", "glb2"}) {
    SCOPED_TRACE(format);
    const std::string out = dir / (std::string("two.") + (format[1] == 'l' ? "gltf" : "glb"));
    ASSERT_TRUE(toolSucceeds({assimp, "export", dir / "two.obj", out, "-f", format}));
    std::string info;
    ASSERT_TRUE(toolSucceeds({assimp, "info", out}, &info));
    // Starts at -1, which no triangle count can equal, so output without a "Faces:" line fails the
    // comparison below. stol skips the blanks between the label and the number.
    long faces = -1;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Faces:", 0) == 0) faces = std::stol(line.substr(6));
    LoadedModel model;
    std::string error;
    ASSERT_TRUE(loadModel(out, "", model, &error)) << error;
    EXPECT_EQ(static_cast<long>(triangleCount(model)), faces);
  }
}

TEST(ModelLoader, ThreadsLoadAtOnce) {
  TempFolder dir;
  dir.file("pack/Textures/wall.png");
  dir.file("pack/a/two.obj", kTwoGroupsObj);
  dir.file("pack/a/two.mtl", "newmtl red\nKd 1 0 0\nmap_Kd wall.tga\n");
  LoadedModel models[4];
  // A plain array, so each thread writes a separate object and needs no lock; the results are read
  // only after the joins.
  bool ok[4] = {};
  // One load first, without the pack: assimp's function-local statics are
  // made here, since ThreadSanitizer cannot see the guards of that
  // uninstrumented library. The pack index is still built by the threads.
  LoadedModel warm;
  loadModel(dir / "pack/a/two.obj", "", warm);
  std::vector<std::thread> threads;
  // The loop variable is captured by value because it changes while earlier threads are still
  // running. The material's wall.tga exists only as wall.png, so these loads must go through the
  // pack index.
  for (int i = 0; i < 4; ++i)
    threads.emplace_back(
        [&, i] { ok[i] = loadModel(dir / "pack/a/two.obj", dir / "pack", models[i]); });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(ok[i]);
    ASSERT_EQ(models[i].textures.size(), 1u);
    EXPECT_EQ(models[i].textures[0].filePath, dir / "pack/Textures/wall.png");
    EXPECT_EQ(models[i].meshes[0].vertices.size(), models[0].meshes[0].vertices.size());
  }
}

TEST(ModelLoader, HeightBandFootprints) {
  LoadedModel model;
  ModelMesh mesh;
  auto vertex = [](float x, float y, float z) {
    ModelVertex v;
    v.position = {x, y, z};
    return v;
  };
  // A narrow trunk from 0 to 4, a wide crown at 8.
  mesh.vertices = {vertex(-0.5f, 0, -0.5f), vertex(0.5f, 4, 0.5f), vertex(-3, 8, 2),
                   vertex(3, 8, -2)};
  model.meshes.push_back(mesh);
  // Bounds are set by hand because no loader fills them here. With y from 0 to 8 and eight bands,
  // each band is 1 high.
  model.boundsMin = {-3, 0, -2};
  model.boundsMax = {3, 8, 2};
  glm::vec2 lo[8], hi[8];
  model.heightBandFootprints(lo, hi);
  // Footprints accumulate upwards: a band covers the vertices in it and in the bands below. Bands
  // 0 to 3 therefore hold only the first vertex, where lo equals hi, bands 4 to 6 add the second,
  // and the top band takes in the crown. The crown's y = 8 would give band 8 and is held to 7.
  EXPECT_EQ(lo[0], glm::vec2(-0.5f, -0.5f));
  EXPECT_EQ(hi[0], glm::vec2(-0.5f, -0.5f));
  EXPECT_EQ(hi[3], glm::vec2(-0.5f, -0.5f));
  EXPECT_EQ(hi[4], glm::vec2(0.5f, 0.5f));  // y = 4 is band 4
  EXPECT_EQ(lo[6], glm::vec2(-0.5f, -0.5f));
  EXPECT_EQ(lo[7], glm::vec2(-3, -2));
  EXPECT_EQ(hi[7], glm::vec2(3, 2));

  // Nothing above the lowest vertex: the lower bands keep their start values.
  LoadedModel raised = model;
  raised.meshes[0].vertices = {vertex(1, 8, 1)};
  raised.boundsMin = {1, 0, 1};
  raised.boundsMax = {1, 8, 1};
  raised.heightBandFootprints(lo, hi);
  // A minimum above its maximum marks a band with nothing in or below it. The only vertex is at y
  // = 8 over a range of 0 to 8, so just band 7 gets a real footprint.
  EXPECT_EQ(lo[6], glm::vec2(1e30f));
  EXPECT_EQ(hi[6], glm::vec2(-1e30f));
  EXPECT_EQ(lo[7], glm::vec2(1, 1));
}

// An FBX in centimetres (unit scale 1): a triangle 100 units wide comes back
// one metre wide.
TEST(ModelLoader, FbxInCentimetresComesBackInMetres) {
  TempFolder dir;
  // In the index list a negative number ends the polygon and stands for its complement, so 0,1,-3
  // is the triangle 0, 1, 2. The connections attach the geometry to the model and the model to the
  // root, object 0; without them the triangle would not be part of the scene.
  const std::string path =
      dir.file("cm.fbx",
               "; FBX 7.4.0 project file\n"
               "FBXHeaderExtension:  {\n FBXHeaderVersion: 1003\n"
               " FBXVersion: 7400\n}\n"
               "GlobalSettings:  {\n Version: 1000\n Properties70:  {\n"
               "  P: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n"
               " }\n}\n"
               "Objects:  {\n Geometry: 1000, \"Geometry::tri\", \"Mesh\" {\n"
               "  Vertices: *9 {\n   a: 0,0,0,100,0,0,0,100,0\n  }\n"
               "  PolygonVertexIndex: *3 {\n   a: 0,1,-3\n  }\n }\n"
               " Model: 2000, \"Model::tri\", \"Mesh\" {\n }\n}\n"
               "Connections:  {\n C: \"OO\",1000,2000\n C: \"OO\",2000,0\n}\n");
  LoadedModel model;
  std::string error;
  ASSERT_TRUE(loadModel(path, "", model, &error)) << error;
  // Extents are compared instead of corner positions, so only the scale matters: 100 units at one
  // centimetre each are 1 m.
  EXPECT_NEAR(model.boundsMax.x - model.boundsMin.x, 1.0f, 1e-5f);
  EXPECT_NEAR(model.boundsMax.y - model.boundsMin.y, 1.0f, 1e-5f);
}
