#pragma once

// Small hand-made scenes for the scene writers' tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/windowless.h"
#include "export/scene_model.h"
#include "files/map_file.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/asset_catalog.h"
#include "render/rgba_image.h"
#include "support/golden.h"

namespace tarvane {

inline uint32_t u32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// The parts of a GLB file, checked for a consistent container on the way.
struct Glb {
  std::string json;  // with its padding
  std::string bin;   // empty when there is no BIN chunk
  nlohmann::json doc;
};

inline Glb readGlb(const std::string& path) {
  const std::string bytes = readBytes(path);
  Glb glb;
  EXPECT_GE(bytes.size(), 20u);
  if (bytes.size() < 20) return glb;
  EXPECT_EQ(bytes.substr(0, 4), "glTF");
  EXPECT_EQ(u32At(bytes, 4), 2u);
  EXPECT_EQ(u32At(bytes, 8), bytes.size());
  const uint32_t j = u32At(bytes, 12);
  EXPECT_EQ(bytes.substr(16, 4), "JSON");
  EXPECT_EQ(j % 4, 0u);
  glb.json = bytes.substr(20, j);
  glb.doc = nlohmann::json::parse(glb.json);
  if (bytes.size() > 20 + j) {
    const uint32_t b = u32At(bytes, 20 + j);
    EXPECT_EQ(bytes.substr(24 + j, 4), std::string("BIN\0", 4));
    EXPECT_EQ(b % 4, 0u);
    glb.bin = bytes.substr(28 + j, b);
    EXPECT_EQ(bytes.size(), 28 + j + b);
  }
  return glb;
}

inline ExportMaterial sceneMaterial(const std::string& name, glm::vec4 colour, int32_t texture = -1,
                                    uint8_t alphaMask = 0, uint8_t blend = 0) {
  ExportMaterial m;
  m.name = name;
  m.baseColor = colour;
  m.texture = texture;
  m.alphaMask = alphaMask;
  m.blend = blend;
  return m;
}

// One triangle of fresh vertices, all with the normal and the uv given.
inline void addTriangle(ExportPrimitive& p, vec3 a, vec3 b, vec3 c, vec3 normal = vec3(0, 1, 0),
                        vec2 uv = vec2(0.5f, 0.25f)) {
  const uint32_t first = uint32_t(p.positions.size());
  for (const vec3& v : {a, b, c}) {
    p.positions.push_back(v);
    p.normals.push_back(normal);
    p.uvs.push_back(uv);
  }
  for (uint32_t i = 0; i < 3; ++i) p.indices.push_back(first + i);
}

// A 4 x 4 PNG file of one colour; returns its path.
inline std::string writeTestPng(const std::string& path, uint8_t alpha = 255) {
  RgbaImage::filled(4, 4, 200, 100, 50, alpha).savePng(path);
  return path;
}

// A size x size opaque picture of grey noise over a gradient, like the
// street kit's ground: PNG hardly compresses it, JPEG does.
inline RgbaImage noiseImage(int32_t size) {
  RgbaImage image = RgbaImage::filled(size, size, 0, 0, 0);
  uint32_t state = 2463534242u;
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const int32_t x = int32_t(i / 4) % size;
    const uint8_t v =
        uint8_t(std::min(255u, 64u + uint32_t(x) * 128 / uint32_t(size) + state % 48));
    image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = v;
  }
  return image;
}

// Asphalt (textured), Water (blended), Paint (textured, cut by alpha) on the
// mesh "Roads" and "Markings_edge_line", and two props of one bench model.
// Images: the asphalt PNG file and the paint PNG file, from the folder given.
inline ExportScene smallScene(const std::string& imageFolder) {
  ExportScene s;
  const int32_t asphaltImage = s.addImageFile(writeTestPng(imageFolder + "/T_Asphalt.png"));
  const int32_t paintImage = s.addImageFile(writeTestPng(imageFolder + "/T_Street_Decals.png", 0));
  const int32_t asphalt =
      s.addMaterial("0_1.00_1.00_1.00", sceneMaterial("Asphalt", glm::vec4(1.0f), asphaltImage));
  const int32_t water =
      s.addMaterial("water", sceneMaterial("Water", {0.08f, 0.3f, 0.34f, 0.75f}, -1, 0, 1));
  const int32_t paint =
      s.addMaterial("paint", sceneMaterial("Paint", glm::vec4(1.0f), paintImage, 1));
  ExportPrimitive& road = s.meshNamed("Roads").primitiveFor(asphalt);
  addTriangle(road, {0, 0, 0}, {0, 0, 10}, {10, 0, 0});
  addTriangle(road, {10, 2.5f, -3}, {0, 0, 10}, {10, 0, 10});
  addTriangle(s.meshNamed("Water").primitiveFor(water), {0, -1, 0}, {0, -1, 5}, {5, -1, 0});
  ExportPrimitive& line = s.meshNamed("Markings_edge_line").primitiveFor(paint);
  addTriangle(line, {0, 0.02f, 0}, {0, 0.02f, 1}, {1, 0.02f, 0});
  line.entityIds.assign(3, 7.0f);

  ExportMesh bench;
  bench.name = "Bench";
  addTriangle(bench.primitiveFor(asphalt), {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1});
  s.meshes.push_back(bench);
  for (const vec3 at : {vec3(5, 0, 2), vec3(-4, 0, 1)}) {
    ExportNode node;
    node.name = "Prop_Bench_" + std::to_string(s.nodes.size());
    node.mesh = int32_t(s.meshes.size()) - 1;
    node.matrix = glm::translate(glm::mat4(1.0f), at);
    node.extras = {{"semantic", {{"class", "static"}}}};
    s.nodes.push_back(node);
  }
  s.meshesByName.clear();
  return s;
}

// The program's laid-out assets folder, scanned into the catalogue.
inline std::string sceneAssets() {
  const std::string assets = std::string(TARVANE_BIN_DIR) + "/assets";
  AssetCatalog::scan(assets);
  installAssetLookup();
  return assets;
}

// The sample T junction (street lights, paint) with a hill the first road
// tunnels through, a pond, a sign and two props of one model; its cache
// built. Call sceneAssets() first.
struct SceneMap {
  Network net;
  GeoCache cache;

  SceneMap() {
    EXPECT_TRUE(
        loadMapFile(net, std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json"));
    Terrain& terrain = net.terrain;
    float* heights = terrain.mutableHeights();
    float* water = terrain.mutableWater();
    for (int32_t z = 0; z < terrain.resZ; ++z)
      for (int32_t x = 0; x < terrain.resX; ++x) {
        const float px = terrain.originX + terrain.cell * float(x);
        const float pz = terrain.originZ + terrain.cell * float(z);
        const float d = std::hypot(px + 45.0f, pz);
        const size_t i = size_t(z) * size_t(terrain.resX) + size_t(x);
        if (d < 20.0f) heights[i] = 8.0f * std::min(1.0f, (20.0f - d) / 6.0f);
        if (px < -100.0f && pz < -100.0f) water[i] = 0.3f;
      }
    terrain.updateHeightRange();
    net.tunnels.push_back({net.nextId++, 5, 20.0f, 50.0f, 0.0f, false});
    net.signs.push_back({net.nextId++, 6, 30.0f, 6.0f, 1, 0, 50.0f});
    for (const vec3 at : {vec3(30, 0, 30), vec3(40, 0, 30)})
      net.props.push_back({net.nextId++, "Street Props/light-curved", at, 90.0f, 1.0f});
    cache.gpuUpload = false;
    cache.update(net);
  }
};

}  // namespace tarvane
