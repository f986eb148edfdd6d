// The scene writers pass their files on a buffer at a time: a scene of
// several buffers is written whole, and a write that fails midway leaves
// every old file whole.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "export/gltf_writer.h"
#include "export/obj_writer.h"
#include "export/usda_writer.h"
#include "files/replace_file.h"
#include "scene_fixtures.h"
#include "support/file_size_limit.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// The small scene with a mesh of many triangles: each file runs to
// several buffers.
ExportScene largeScene(const std::string& imageFolder) {
  // 40000 triangles with three vertices each take 40000 * 36 = 1440000 bytes for the positions
  // alone. The tests below check that this fills more than two buffers.
  ExportScene s = smallScene(imageFolder);
  ExportMesh grid;
  grid.name = "Grid";
  ExportPrimitive& p = grid.primitiveFor(0);
  for (int32_t i = 0; i < 40000; ++i) {
    // The triangles lie in rows of 200: number 401 starts at x 1, z 2.
    const float x = float(i % 200), z = float(i / 200);
    addTriangle(p, {x, 0.1f * x, z}, {x, 0.0f, z + 1.0f}, {x + 1.0f, 0.0f, z});
  }
  s.meshes.push_back(grid);
  // The node's mesh index is taken after the push, so size - 1 is the grid. The grid must stay the
  // last mesh, since a check below finds it with back().
  s.nodes.push_back({"Grid", int32_t(s.meshes.size()) - 1, glm::mat4(1.0f), nullptr});
  return s;
}

// The extension picks the writer, and anything that isn't .glb, .gltf or .obj is written as USDA.
bool writeSceneAs(const ExportScene& scene, const std::string& path, std::string* error) {
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".glb" || ext == ".gltf") return writeGltf(scene, path, ext == ".glb", error);
  if (ext == ".obj") return writeObj(scene, path, error);
  return writeUsda(scene, path, error);
}

// memcpy lets the word start at any offset. The bytes are taken in the machine's own order, which
// fits GLB's little-endian words on a little-endian machine. The caller makes sure that four bytes
// follow.
uint32_t wordAt(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

}  // namespace

TEST(SceneStreaming, ALimitMidwayKeepsTheOldFilesAndTheWholeWriteIsConsistent) {
  const struct {
    const char* output;
    const char* companion;  // written beside it, or null
    // For glTF the large data sits in the .bin, so the companion is the one to fail and the .gltf
    // must still keep its old text.
    const char* failing;    // the file past the limit
  } cases[] = {
      {"scene.glb", nullptr, "scene.glb"},
      {"scene.gltf", "scene.bin", "scene.bin"},
      {"scene.obj", "scene.mtl", "scene.obj"},
      {"scene.usda", nullptr, "scene.usda"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // A new folder for each case, so that textures or files of the last case don't enter the count
    // of entries.
    TempFolder t;
    const ExportScene scene = largeScene(t.folder("images"));
    t.file(c.output, "old");
    if (c.companion) t.file(c.companion, "old companion");
    std::string error;
    {
      // Room for one full buffer and 4096 bytes more: the first buffer gets through and a later
      // one fails. The inner block lifts the limit before the second, whole write.
      const FileSizeLimit limit(ReplacingFile::kBufferBytes + 4096);
      const bool written = writeSceneAs(scene, t / c.output, &error);
      EXPECT_FALSE(written);
    }
    EXPECT_EQ(error, "cannot write " + (t / c.failing) + ": File too large");
    EXPECT_EQ(readBytes(t / c.output), "old");
    if (c.companion) {
      EXPECT_EQ(readBytes(t / c.companion), "old companion");
    }
    // The textures mustn't appear either when the scene file itself wasn't replaced.
    EXPECT_FALSE(std::filesystem::exists(t / "scene_textures"));
    int32_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(t.path)) ++entries;
    EXPECT_EQ(entries, c.companion ? 3 : 2);  // the images' folder too: no temporary file

    ASSERT_TRUE(writeSceneAs(scene, t / c.output, &error)) << error;
    const std::string bytes = readBytes(t / c.output);
    const std::string output = c.output;
    if (output == "scene.glb") {
      ASSERT_GT(bytes.size(), 2 * ReplacingFile::kBufferBytes);
      // The header takes 12 bytes with the total length at 8. The JSON chunk's length follows at
      // 12 and its text at 20, then the binary chunk's length and type take 8 bytes. With 1000
      // bytes of JSON and 5000 of data the file is 20 + 1000 + 8 + 5000 = 6028 bytes.
      EXPECT_EQ(wordAt(bytes, 8), bytes.size());
      const size_t json = wordAt(bytes, 12);
      const nlohmann::json doc = nlohmann::json::parse(bytes.substr(20, json));
      EXPECT_EQ(wordAt(bytes, 20 + json), doc["buffers"][0]["byteLength"].get<size_t>());
      EXPECT_EQ(bytes.size(), 20 + json + 8 + wordAt(bytes, 20 + json));
    } else if (output == "scene.gltf") {
      const nlohmann::json doc = nlohmann::json::parse(bytes);
      const std::string bin = readBytes(t / "scene.bin");
      ASSERT_GT(bin.size(), 2 * ReplacingFile::kBufferBytes);
      EXPECT_EQ(bin.size(), doc["buffers"][0]["byteLength"].get<size_t>());
      // The grid's positions, the last mesh's first view, lie where it says.
      const nlohmann::json& view =
          doc["bufferViews"][doc["accessors"][doc["meshes"]
                                                  .back()["primitives"][0]["attributes"]["POSITION"]
                                                  .get<size_t>()]["bufferView"]
                                 .get<size_t>()];
      const ExportPrimitive& grid = scene.meshes.back().primitives[0];
      // The length is checked first, so that memcmp doesn't read past the view's part of the file.
      ASSERT_EQ(view["byteLength"].get<size_t>(), grid.positions.size() * sizeof(vec3));
      EXPECT_EQ(std::memcmp(bin.data() + view["byteOffset"].get<size_t>(), grid.positions.data(),
                            grid.positions.size() * sizeof(vec3)),
                0);
      EXPECT_TRUE(std::filesystem::exists(t / "scene_textures"));
    } else {
      ASSERT_GT(bytes.size(), 2 * ReplacingFile::kBufferBytes);
      if (output == "scene.obj") {
        // Every node's vertices, and the last face whole.
        size_t vertices = 0, lines = 0;
        // Counted by node and not by mesh, as OBJ writes a mesh again for each node that places
        // it.
        for (const ExportNode& n : scene.nodes)
          for (const ExportPrimitive& p : scene.meshes[size_t(n.mesh)].primitives)
            vertices += p.positions.size();
        // The space after v leaves out the "vn" and "vt" lines.
        for (size_t at = bytes.find("\nv "); at != std::string::npos;
             at = bytes.find("\nv ", at + 1))
          ++lines;
        EXPECT_EQ(lines, vertices);
        const std::string last = std::to_string(vertices);
        // The file must end in the last vertex's number twice, with a slash between and a newline.
        // For 120000 vertices that is 2 * 6 + 2 = 14 characters, and a lost last buffer would
        // change them.
        EXPECT_EQ(bytes.substr(bytes.size() - 2 * last.size() - 2), last + "/" + last + "\n");
      } else {
        // The closing brace shows that the last buffer was written too.
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "}\n");
      }
    }
  }
}
