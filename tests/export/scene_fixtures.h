#pragma once

// Small hand-made scenes for the scene writers' tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "app/windowless.h"
#include "export/scene_model.h"
#include "files/map_file.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/asset_catalog.h"
#include "render/rgba_image.h"

namespace tarvane {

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
