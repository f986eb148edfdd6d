/*
 * Keeps the scene's index tables while it is built and supplies small helpers for names, extras
 * and matrices. Materials, images and named meshes are each appended once and found again through
 * a map from key to index. Entries are only appended here, so an index handed out stays valid,
 * while a reference can dangle after the next append.
 */
#include "export/scene_model.h"

#include "export/sensor_tables.h"

namespace tarvane {

ExportPrimitive& ExportMesh::primitiveFor(int32_t material) {
  for (ExportPrimitive& p : primitives)
    if (p.material == material) return p;
  primitives.emplace_back();
  primitives.back().material = material;
  return primitives.back();
}

// Under a known key the material passed in is ignored: the first one registered stays.
int32_t ExportScene::addMaterial(const std::string& key, const ExportMaterial& material) {
  const auto found = materialsByKey.find(key);
  if (found != materialsByKey.end()) return found->second;
  const int32_t index = int32_t(materials.size());
  materials.push_back(material);
  materialsByKey.emplace(key, index);
  return index;
}

int32_t ExportScene::addImage(const ModelTexture& texture) {
  const auto found = imagesByName.find(texture.key);
  if (found != imagesByName.end()) return found->second;
  const int32_t index = int32_t(images.size());
  images.push_back(texture);
  imagesByName.emplace(texture.key, index);
  // Called after the append and only for a new key, so the calls come in index order.
  if (imageAdded) imageAdded(images.back());
  return index;
}

int32_t ExportScene::addImageFile(const std::string& path) {
  ModelTexture texture;
  texture.key = path;
  texture.filePath = path;
  return addImage(texture);
}

ExportMesh& ExportScene::meshNamed(const std::string& name) {
  const auto found = meshesByName.find(name);
  if (found != meshesByName.end()) return meshes[size_t(found->second)];
  const int32_t index = int32_t(meshes.size());
  meshes.emplace_back();
  meshes.back().name = name;
  meshesByName.emplace(name, index);
  ExportNode node;
  node.name = name;
  node.mesh = index;
  nodes.push_back(std::move(node));
  return meshes.back();
}

// Works on bytes, so a two-byte UTF-8 letter gives two underscores, and different names can become
// equal: "a b" and "a.b" both give "a_b".
std::string sanitizeName(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    if (!keep) c = '_';
  }
  return out;
}

nlohmann::json semanticExtras(int32_t semanticClassIndex, int32_t sensorMaterialIndex) {
  const SemanticClass& c = semanticClass(semanticClassIndex);
  const SensorMaterial& m = sensorMaterial(sensorMaterialIndex);
  nlohmann::json sensor = {
      {"material", m.name},         {"roughness", double(m.roughness)},
      {"nir905", double(m.nir905)}, {"radarSigma0_dB", double(m.radarSigma0_dB)},
      {"radarClass", m.radarClass},
  };
  // Zero stands for no value in the optional columns: their keys are left out rather than written
  // as 0.
  if (m.retroreflectivity > 0.0f)
    sensor["retroreflectivity"] = {{"value", double(m.retroreflectivity)}, {"unit", m.retroUnit}};
  if (m.friction > 0.0f) sensor["friction"] = double(m.friction);
  if (m.luminousIntensity_cd > 0.0f)
    sensor["luminousIntensity_cd"] = double(m.luminousIntensity_cd);
  nlohmann::json semantic = {
      {"class", c.name},
      {"tag", c.id},
      {"color", {unsigned(c.colour[0]), unsigned(c.colour[1]), unsigned(c.colour[2])}},
  };
  return {{"semantic", std::move(semantic)}, {"sensor", std::move(sensor)}};
}

bool isIdentityMatrix(const glm::mat4& m) {
  // glm indexes by column first. The comparison is exact, so an error of 1e-7 off the diagonal
  // already gives false.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (m[c][r] != (c == r ? 1.0f : 0.0f)) return false;
  return true;
}

}  // namespace tarvane
