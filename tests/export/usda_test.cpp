// The USDA writer on hand-made scenes: layer header, prim names,
// prototypes and instances, materials, mesh prims and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "export/scene_files.h"
#include "export/usda_writer.h"
#include "scene_fixtures.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa".
size_t countOf(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A fresh folder and scene for each test, so tests may change the scene freely. The folder must be
// declared before the scene, whose initialiser puts images into it.
struct Usda : ::testing::Test {
  TempFolder t;
  ExportScene scene = smallScene(t.folder("images"));
  std::string error;

  std::string write(const ExportScene& s) {
    // EXPECT, since ASSERT cannot be used in a function that returns a value. Each call writes to
    // the same path, so a second write in one test replaces the first.
    EXPECT_TRUE(writeUsda(s, t / "scene.usda", &error)) << error;
    return readBytes(t / "scene.usda");
  }
};

}  // namespace

TEST(UsdIdentifier, MakesValidPrimNames) {
  // Names work on bytes: the two UTF-8 bytes of ß become two underscores. The literal is split
  // because "\x9fe" would be read as one hex escape. A leading digit gets an underscore in front,
  // and an empty name becomes a single one.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"Asphalt", "Asphalt"},
               {"3D-Tree", "_3D_Tree"},
               {"", "_"},
               {"Bench A.1", "Bench_A_1"},
               {"_x", "_x"},
               {"Stra\xc3\x9f"
                "e",
                "Stra__e"}};
  for (const auto& c : cases) EXPECT_EQ(usdIdentifier(c.in), c.out) << c.in;
}

TEST(UsdAssetPath, AnAtSignTakesTheTripleForm) {
  // One @ anywhere in the path switches the delimiter to @@@. Inside that form a double @ may
  // stand as it is, but a run of three would end the path and is escaped with a backslash.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"scene_textures/a.png", "@scene_textures/a.png@"},
               {"", "@@"},
               {"map@2x_textures/a.png", "@@@map@2x_textures/a.png@@@"},
               {"a@@b/c.png", "@@@a@@b/c.png@@@"},
               {"x@@@y/c.png", "@@@x\\@@@y/c.png@@@"}};
  for (const auto& c : cases) EXPECT_EQ(usdAssetPath(c.in), c.out) << c.in;
}

TEST_F(Usda, HeaderAndDocText) {
  const struct {
    std::string attribution;
    std::string docLine;
  } cases[] = {
      {"", R"(    doc = "Tarvane export")"},
      {"© OSM", R"(    doc = "Tarvane export - © OSM")"},
      // Quotes, backslashes and line breaks would end or break the string.
      {"a \"b\" c\\d\ne", R"(    doc = "Tarvane export - a \"b\" c\\d\ne")"},
  };
  for (const auto& c : cases) {
    scene.attribution = c.attribution;
    const std::string text = write(scene);
    // Four characters from the match take in the closing parenthesis and the blank line after it,
    // so the whole header is compared. If the match is missing, npos + 4 wraps round to 3 and the
    // comparison fails.
    EXPECT_EQ(text.substr(0, text.find("\n)\n") + 4),
              "#usda 1.0\n(\n    defaultPrim = \"World\"\n    metersPerUnit = 1\n"
              "    upAxis = \"Y\"\n" +
                  c.docLine + "\n)\n\n")
        << c.attribution;
  }
}

TEST_F(Usda, MovedNodesReferOnePrototype) {
  const std::string text = write(scene);
  // The bench's geometry is written once, in the prototypes class.
  EXPECT_EQ(countOf(text, "def Mesh \"Asphalt_0\""), 2u);  // Roads and the bench prototype
  // The prototypes sit in a class, which USD does not draw by itself; the geometry shows up only
  // through the references to it.
  EXPECT_NE(text.find("class \"_Prototypes\"\n{\n    def Xform \"Bench\"\n    {\n"
                      "        def Mesh \"Asphalt_0\" (\n"),
            std::string::npos);
  // USD multiplies row vectors, so the translation (5, 0, 2) stands in the fourth row. The prim
  // body holds only the transform, and its mesh comes from the reference.
  EXPECT_NE(text.find("    def Xform \"Prop_Bench_3\" (\n        instanceable = true\n"
                      "        prepend references = </_Prototypes/Bench>\n    )\n    {\n"
                      "        matrix4d xformOp:transform = ((1, 0, 0, 0), (0, 1, 0, 0), "
                      "(0, 0, 1, 0), (5, 0, 2, 1))\n"
                      "        uniform token[] xformOpOrder = [\"xformOp:transform\"]\n    }\n"),
            std::string::npos);
  EXPECT_EQ(countOf(text, "prepend references = </_Prototypes/Bench>"), 2u);
  EXPECT_NE(text.find("    def Xform \"Roads\"\n    {\n        def Mesh \"Asphalt_0\" (\n"),
            std::string::npos);

  // Only identity nodes: an empty prototypes class.
  scene.nodes.resize(3);
  // The meshes are cut along with the nodes, so the second write sees a scene with neither the
  // moved nodes nor their geometry. The class is still written, with nothing between its braces.
  scene.meshes.resize(3);
  EXPECT_NE(write(scene).find("\nclass \"_Prototypes\"\n{\n}\n\n"), std::string::npos);
}

TEST_F(Usda, MeshOfAnIdentityAndAMovedNode) {
  ExportNode inPlace = scene.nodes[3];
  inPlace.name = "Bench_here";
  // With an identity matrix the copy needs no transform, while the moved node it was taken from
  // keeps its own matrix. One mesh is thus used in both ways in the same scene.
  inPlace.matrix = glm::mat4(1.0f);
  scene.nodes.push_back(inPlace);
  const std::string text = write(scene);
  // A node in place gets the geometry written straight under its Xform, without a reference.
  EXPECT_NE(text.find("    def Xform \"Bench_here\"\n    {\n        def Mesh \"Asphalt_0\" (\n"),
            std::string::npos);
  // The prototype must still be there, because the moved nodes refer to it.
  EXPECT_NE(text.find("class \"_Prototypes\"\n{\n    def Xform \"Bench\"\n"), std::string::npos);
}

TEST_F(Usda, MeshPrimLines) {
  ExportMesh mesh;
  // The argument is the material's index: 1 picks "B" from the names passed to the writer, both
  // for the prim's name and for its binding.
  ExportPrimitive& p = mesh.primitiveFor(1);
  addTriangle(p, {0, 0, 0}, {0, 0, 1.5f}, {1234.5678f, 2, 0}, {0, 1, 0}, {0.5f, 0.25f});
  // Two indices make no triangle, so material "A" must not appear in the output at all.
  mesh.primitiveFor(0).indices = {0, 1};  // no whole triangle: no prim
  std::string out;
  writeUsdMeshPrims(out, mesh, "  ", {"A", "B"});
  // Coordinates carry five significant digits, so 1234.5678 becomes 1234.6. The texture's v is
  // flipped, 1 - 0.25 = 0.75. The extent holds the smallest and largest value of each axis over
  // the points: z runs from 0 to 1.5 although no single corner has all the maxima.
  EXPECT_EQ(out,
            "  def Mesh \"B_0\" (\n"
            "      prepend apiSchemas = [\"MaterialBindingAPI\"]\n"
            "  )\n"
            "  {\n"
            "      float3[] extent = [(0, 0, 0), (1234.6, 2, 1.5)]\n"
            "      int[] faceVertexCounts = [3]\n"
            "      int[] faceVertexIndices = [0, 1, 2]\n"
            "      point3f[] points = [(0, 0, 0), (0, 0, 1.5), (1234.6, 2, 0)]\n"
            "      normal3f[] normals = [(0, 1, 0), (0, 1, 0), (0, 1, 0)] (\n"
            "          interpolation = \"vertex\"\n"
            "      )\n"
            "      texCoord2f[] primvars:st = [(0.5, 0.75), (0.5, 0.75), (0.5, 0.75)] (\n"
            "          interpolation = \"vertex\"\n"
            "      )\n"
            "      uniform token subdivisionScheme = \"none\"\n"
            "      uniform bool doubleSided = 1\n"
            "      rel material:binding = </World/Materials/B>\n"
            "  }\n");
}

TEST_F(Usda, Materials) {
  // Two materials of one name, and one that is named like the second's
  // numbered name already: every prim name stays unique.
  scene.addMaterial("model:a", sceneMaterial("Asphalt", glm::vec4(0.5f)));
  // The scene already has an "Asphalt", so the added one becomes "Asphalt_1". This material then
  // finds its own name taken and gets a number after it, "Asphalt_1_1".
  scene.addMaterial("model:b", sceneMaterial("Asphalt_1", glm::vec4(0.5f)));
  const std::string text = write(scene);
  // The closing quote in the searched text keeps "Asphalt" from also matching "Asphalt_1".
  for (const char* name : {"Asphalt", "Asphalt_1", "Asphalt_1_1"})
    EXPECT_EQ(countOf(text, std::string("def Material \"") + name + "\"\n"), 1u) << name;

  // Without a texture the colour and the opacity are plain values in the surface shader.
  EXPECT_NE(text.find("        def Material \"Water\"\n        {\n"
                      "            token outputs:surface.connect = "
                      "</World/Materials/Water/Surface.outputs:surface>\n"
                      "            def Shader \"Surface\"\n            {\n"
                      "                uniform token info:id = \"UsdPreviewSurface\"\n"
                      "                color3f inputs:diffuseColor = (0.08, 0.3, 0.34)\n"
                      "                float inputs:opacity = 0.75\n"
                      "                float inputs:roughness = 0.8\n"
                      "                token outputs:surface\n            }\n        }\n"),
            std::string::npos);
  // With a texture both inputs are connections instead, opacity reading the alpha channel. The
  // threshold makes the surface a cut-out: alpha below 0.5 is not drawn, the rest is opaque.
  EXPECT_NE(text.find("                color3f inputs:diffuseColor.connect = "
                      "</World/Materials/Paint/Texture.outputs:rgb>\n"
                      "                float inputs:opacity.connect = "
                      "</World/Materials/Paint/Texture.outputs:a>\n"
                      "                float inputs:opacityThreshold = 0.5\n"),
            std::string::npos);
  // The image path is relative to the layer, so the file and its texture folder can be moved
  // together.
  EXPECT_NE(text.find("                asset inputs:file = @scene_textures/T_Asphalt.png@\n"
                      "                float2 inputs:st.connect = "
                      "</World/Materials/Asphalt/St.outputs:result>\n"),
            std::string::npos);
  // One each for Asphalt and Paint; Water and the two added materials have none.
  EXPECT_EQ(countOf(text, "def Shader \"Texture\""), 2u);
  EXPECT_TRUE(std::filesystem::is_regular_file(t / "scene_textures/T_Street_Decals.png"));
}

TEST_F(Usda, TexturesBesideAnOutputNamedWithAnAt) {
  ASSERT_TRUE(writeUsda(scene, t / "map@2x.usda", &error)) << error;
  const std::string text = readBytes(t / "map@2x.usda");
  // The texture folder takes its name from the output file, so an @ there reaches the asset paths
  // and needs the triple delimiter.
  EXPECT_NE(text.find("asset inputs:file = @@@map@2x_textures/T_Asphalt.png@@@\n"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(t / "map@2x_textures/T_Asphalt.png"));
}

TEST_F(Usda, FailureKeepsTheOldFile) {
  // A file inside "scene.usda" makes that path a folder, so the export cannot put its output
  // there.
  t.file("scene.usda/in");
  EXPECT_FALSE(writeUsda(scene, t / "scene.usda", &error));
  EXPECT_EQ(error, "cannot write " + t / "scene.usda");
  // The texture folder the failed export made is gone again.
  EXPECT_FALSE(std::filesystem::exists(t / "scene_textures"));
  t.file("b/scene.usda", "old");
  // A plain file now stands where the texture folder should go. This failure comes earlier than
  // the one above, and the old output must survive it.
  t.file("b/scene_textures");
  EXPECT_FALSE(writeUsda(scene, t / "b/scene.usda", &error));
  EXPECT_EQ(error, "cannot create " + t / "b/scene_textures" + ": Not a directory");
  EXPECT_EQ(readBytes(t / "b/scene.usda"), "old");
}

TEST(UsdNumbers, SignificantDigitsAsPrintf) {
  std::vector<float> values = {0.0f,     -0.0f,     1e-4f,    9.99995e-5f, 0.00012345f, 99999.5f,
                               99999.4f, 100000.0f, 12345.5f, 1.5f,        0.03125f,    2.5f,
                               -7.25f,   1e-7f,     3e9f,     0.99999f,    0.999995f,   9.99995f};
  // Unsigned arithmetic wraps at 2^32, so the sequence is well defined and the same everywhere.
  // Multiplier and increment are both odd, so the lowest bit flips at each step and the signs
  // alternate.
  uint32_t bits = 777u;
  for (int i = 0; i < 20000; ++i) {  // spread over many magnitudes
    bits = bits * 1664525u + 1013904223u;
    // The first factor runs from 0 to 99.999 and the exponent from -10 to 5, which gives
    // magnitudes up to about 3200.
    const float v = std::ldexp(float(bits % 100000u) / 1000.0f, int(bits >> 28) - 10);
    values.push_back((bits & 1u) ? -v : v);
  }
  for (const float v : values)
    for (int precision : {5, 6}) {
      char expected[512];
      // The float is widened without loss, so printf rounds the very value that appendGeneral
      // gets.
      std::snprintf(expected, sizeof expected, "%.*g", precision, double(v));
      std::string written;
      appendGeneral(written, v, precision);
      ASSERT_EQ(written, expected) << v << " " << precision;
    }
}
