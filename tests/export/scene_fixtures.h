#pragma once

// Small hand-made scenes for the scene writers' tests.

#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "export/scene_model.h"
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

}  // namespace tarvane
