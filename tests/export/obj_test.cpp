// The OBJ and MTL writer on hand-made scenes: numbers, numbering across
// nodes, transforms, texture names and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "export/obj_writer.h"
#include "export/scene_files.h"
#include "scene_fixtures.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Blank lines inside the text are kept as empty strings, but the line break at the very end adds
// none, so line positions can be checked directly.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of the block that starts with "o <name>", up to the next "o ".
std::vector<std::string> objectBlock(const std::string& obj, const std::string& name) {
  std::vector<std::string> block;
  bool inside = false;
  for (const std::string& line : linesOf(obj)) {
    // rfind at position 0 tests whether the line begins with "o ". The name is compared as a whole
    // line, so one name that begins with another does not match it. An unknown name gives an empty
    // block.
    if (line.rfind("o ", 0) == 0) inside = line == "o " + name;
    if (inside && !line.empty()) block.push_back(line);
  }
  return block;
}

struct Obj : ::testing::Test {
  // The folder has to be declared before the scene, whose initializer already uses it, since
  // members are built in the order of declaration.
  TempFolder t;
  ExportScene scene = smallScene(t.folder("images"));
  std::string error;

  std::string write(const ExportScene& s) {
    std::filesystem::create_directories(t / "out");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(writeObj(s, t / "out/scene.obj", &error)) << error;
    return readBytes(t / "out/scene.obj");
  }
};

}  // namespace

TEST_F(Obj, NodesWriteTheirMeshesWithRunningNumbers) {
  const std::string obj = write(scene);
  const std::vector<std::string> lines = linesOf(obj);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "# Tarvane export (Y up, metres)");
  EXPECT_EQ(lines[1], "mtllib scene.mtl");
  EXPECT_EQ(lines[2], "");
  const std::vector<std::string> roads = objectBlock(obj, "Roads");
  // Two heading lines, then a v, a vt and a vn line for each of the six vertices, then two faces:
  // 22 lines. Each sort stands together, with v from 2, vt from 8, vn from 14 and f from 20.
  ASSERT_EQ(roads.size(), 2u + 6 * 3 + 2);
  EXPECT_EQ(roads[1], "usemtl Asphalt");
  EXPECT_EQ(roads[5], "v 10.0000 2.5000 -3.0000");
  EXPECT_EQ(roads[8], "vt 0.50000 0.75000");
  EXPECT_EQ(roads[14], "vn 0.0000 1.0000 0.0000");
  EXPECT_EQ(roads[20], "f 1/1/1 2/2/2 3/3/3");
  EXPECT_EQ(roads[21], "f 4/4/4 5/5/5 6/6/6");
  // Roads 6, Water 3, Markings 3: the first bench continues at 13, the
  // second at 16, each moved by its own matrix.
  const struct {
    const char* node;
    const char* firstVertex;
    const char* face;
  } props[] = {
      {"Prop_Bench_3", "v 5.0000 0.0000 2.0000", "f 13/13/13 14/14/14 15/15/15"},
      {"Prop_Bench_4", "v -4.0000 0.0000 1.0000", "f 16/16/16 17/17/17 18/18/18"},
  };
  for (const auto& p : props) {
    const std::vector<std::string> block = objectBlock(obj, p.node);
    // A bench is a single triangle: two heading lines, three of each vertex line and one face make
    // 12.
    ASSERT_EQ(block.size(), 2u + 3 * 3 + 1) << p.node;
    EXPECT_EQ(block[1], "usemtl Asphalt");
    EXPECT_EQ(block[2], p.firstVertex);
    EXPECT_EQ(block.back(), p.face);
  }
  EXPECT_EQ(obj.find("_ENTITY_ID"), std::string::npos);
}

TEST_F(Obj, TurnedNodeTurnsItsNormals) {
  ExportScene s;
  ExportMesh box;
  box.name = "Box";
  addTriangle(box.primitiveFor(s.addMaterial("m", sceneMaterial("M", glm::vec4(1.0f)))), {0, 0, 0},
              {0, 1, 0}, {1, 0, 0}, {1, 0, 0});
  s.meshes.push_back(box);
  ExportNode node;
  node.name = "Turned";
  // A quarter turn about y, twice the size: normals turn but stay unit.
  node.matrix = glm::mat4(0.0f);
  // Glm stores columns, so this is where the x axis goes: to -z, at double length. The last column
  // moves the node by 1 along x.
  node.matrix[0] = glm::vec4(0, 0, -2, 0);
  node.matrix[1] = glm::vec4(0, 2, 0, 0);
  node.matrix[2] = glm::vec4(2, 0, 0, 0);
  node.matrix[3] = glm::vec4(1, 0, 0, 1);
  s.nodes.push_back(node);
  const std::vector<std::string> block = objectBlock(write(s), "Turned");
  ASSERT_EQ(block.size(), 12u);
  // The third corner (1, 0, 0) becomes (0, 0, -2) and, moved by 1, (1, 0, -2).
  EXPECT_EQ(block[4], "v 1.0000 0.0000 -2.0000");
  // The normal (1, 0, 0) would come out as (0, 0, -2) under the matrix alone. It is brought back
  // to length 1 and does not take part in the move.
  EXPECT_EQ(block[8], "vn 0.0000 0.0000 -1.0000");
}

TEST_F(Obj, MaterialLibraryAndTextureNames) {
  // Third image: embedded PNG bytes without a file; fourth and fifth: two
  // files of one name in different folders.
  ModelTexture embedded;
  // An image without a file is named after its index counted from zero, so the third becomes
  // embedded2, with the format hint as its extension. It is written although no material uses it.
  embedded.key = "model.glb#0";
  embedded.formatHint = "png";
  embedded.bytes.assign(10, 7);
  scene.addImage(embedded);
  std::filesystem::create_directories(t / "a");
  std::filesystem::create_directories(t / "b");
  const int32_t dirtA = scene.addImageFile(writeTestPng(t / "a/T_Dirt_BaseColor.png"));
  const int32_t dirtB = scene.addImageFile(writeTestPng(t / "b/T_Dirt_BaseColor.png"));
  scene.addMaterial("a", sceneMaterial("Ground", {0.46f, 0.7f, 0.32f, 1.0f}, dirtA));
  scene.addMaterial("b", sceneMaterial("Ground", glm::vec4(1.0f), dirtB));
  write(scene);
  for (const char* file : {"T_Asphalt.png", "T_Street_Decals.png", "embedded2.png",
                           "T_Dirt_BaseColor.png", "T_Dirt_BaseColor_2.png"})
    EXPECT_TRUE(std::filesystem::is_regular_file(t / (std::string("out/scene_textures/") + file)))
        << file;
  // Ten bytes of 7 are no real PNG, so finding them unchanged shows that embedded data is copied
  // and not decoded.
  EXPECT_EQ(readBytes(t / "out/scene_textures/embedded2.png"), std::string(10, '\7'));
  const std::string mtl = readBytes(t / "out/scene.mtl");
  // The whole file is compared, so the order of materials counts, and so do lines that must be
  // absent: Water has no texture, and only Paint takes its opacity from one through map_d.
  EXPECT_EQ(mtl,
            "# Tarvane export\n"
            "\nnewmtl Asphalt\nKa 0 0 0\nKd 1 1 1\nKs 0.05 0.05 0.05\nNs 16\nillum 2\nd 1\n"
            "map_Kd scene_textures/T_Asphalt.png\n"
            "\nnewmtl Water\nKa 0 0 0\nKd 0.08 0.3 0.34\nKs 0.05 0.05 0.05\nNs 16\nillum 2\n"
            "d 0.75\n"
            "\nnewmtl Paint\nKa 0 0 0\nKd 1 1 1\nKs 0.05 0.05 0.05\nNs 16\nillum 2\nd 1\n"
            "map_Kd scene_textures/T_Street_Decals.png\nmap_d scene_textures/T_Street_Decals.png\n"
            // Names are written as they are, twice when twice.
            "\nnewmtl Ground\nKa 0 0 0\nKd 0.46 0.7 0.32\nKs 0.05 0.05 0.05\nNs 16\nillum 2\nd 1\n"
            "map_Kd scene_textures/T_Dirt_BaseColor.png\n"
            "\nnewmtl Ground\nKa 0 0 0\nKd 1 1 1\nKs 0.05 0.05 0.05\nNs 16\nillum 2\nd 1\n"
            "map_Kd scene_textures/T_Dirt_BaseColor_2.png\n");
}

TEST_F(Obj, FailuresKeepTheOldFiles) {
  const std::string objPath = t / "out/scene.obj";
  const struct {
    const char* blocker;  // a folder in the way, or a file where a folder goes
    bool folder;
    std::string error;
  } cases[] = {
      {"out/scene.obj", true, "cannot write " + objPath},
      // The material library belongs to the OBJ file: its failure names it.
      {"out/scene.mtl", true, "cannot write " + objPath},
      {"out/scene_textures", false,
       "cannot create " + t / "out/scene_textures" + ": Not a directory"},
      {"out/scene_textures/T_Asphalt.png", true,
       "cannot write " + t / "out/scene_textures/T_Asphalt.png"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(t / "out");
    // An earlier export's file is put in place, except where the blocker is a folder at that very
    // path.
    if (std::string(c.blocker) != "out/scene.obj") t.file("out/scene.obj", "old");
    // A file named "in" below the blocker's path turns that path into a folder that is not empty,
    // which a file cannot replace.
    if (c.folder)
      t.file(std::string(c.blocker) + "/in");
    else
      t.file(c.blocker);
    // Clears the message of the previous case, so the comparison below sees only what this call
    // reports.
    error.clear();
    EXPECT_FALSE(writeObj(scene, objPath, &error)) << c.blocker;
    EXPECT_EQ(error, c.error);
    if (std::string(c.blocker) != "out/scene.obj") {
      EXPECT_EQ(readBytes(objPath), "old") << c.blocker;
    }
    // Asks for a regular file and not for mere existence, since in one case the blocking folder
    // itself bears this name.
    EXPECT_FALSE(std::filesystem::is_regular_file(t / "out/scene.mtl")) << c.blocker;
    // The texture folder the failed export made is gone again.
    if (std::string(c.blocker).rfind("out/scene_textures", 0) != 0) {
      EXPECT_FALSE(std::filesystem::exists(t / "out/scene_textures")) << c.blocker;
    }
  }
}

TEST(ObjNumbers, FixedDecimalsAsPrintf) {
  // Signed zeros, values that round to zero but keep their minus sign, large magnitudes and values
  // close to a rounding step. 0.03125 is exact in binary, so at four decimals it is a true tie.
  std::vector<float> values = {0.0f,      -0.0f,     0.03125f, -0.03125f, 0.000049f,  -0.00005f,
                               1.0f / 64, 2.5f,      1e-7f,    -1e-7f,    123456.78f, 3e9f,
                               1e13f,     -7.00005f, 0.99999f, 0.999995f};
  // A fixed start and unsigned arithmetic that wraps give the same values on every run, so a
  // mismatch can be repeated.
  uint32_t bits = 12345u;
  for (int i = 0; i < 20000; ++i) {  // spread over many magnitudes
    bits = bits * 1664525u + 1013904223u;
    // The remainder gives 0 to 99.999, and the top four bits an exponent from -8 to 7, so the
    // values are scaled by anything from 1/256 to 128.
    const float v = std::ldexp(float(bits % 100000u) / 1000.0f, int(bits >> 28) - 8);
    values.push_back((bits & 1u) ? -v : v);
  }
  for (const float v : values)
    for (int precision : {4, 5}) {
      char expected[512];
      std::snprintf(expected, sizeof expected, "%.*f", precision, double(v));
      std::string written;
      appendFixed(written, v, precision);
      // ASSERT stops at the first mismatch instead of reporting up to some 40,000 of them.
      ASSERT_EQ(written, expected) << v << " " << precision;
    }
  // Zeros and small values up to the widest decimals asked of it.
  for (const double v : {0.0, -0.0, 0.25, -1e-30})
    for (int precision : {0, 2, 9, 10, 40, 80}) {
      char expected[512];
      std::snprintf(expected, sizeof expected, "%.*f", precision, v);
      std::string written;
      appendFixed(written, v, precision);
      EXPECT_EQ(written, expected) << v << " " << precision;
    }
}
