#pragma once

// Test helper: writes solid and paint layers as OBJ text so that an outside
// tool can read back what the cache built. Not product code.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "geometry/mesh_data.h"

namespace tarvane {

struct ObjPart {
  std::string name;
  const MeshData* mesh = nullptr;
};

// One object per part for a textured layer (paint or sign faces): its
// vertices with texture coordinates and normals, then its triangles.
inline bool writeDecalLayerObj(const std::string& path, const std::vector<ObjPart>& parts,
                               DecalMesh MeshData::*layer) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  size_t base = 0;
  for (const ObjPart& part : parts) {
    const DecalMesh& m = part.mesh->*layer;
    if (m.indices.empty()) continue;
    std::fprintf(f, "o %s\n", part.name.c_str());
    for (const DecalVertex& v : m.vertices)
      std::fprintf(f, "v %.9g %.9g %.9g\n", v.pos.x, v.pos.y, v.pos.z);
    for (const DecalVertex& v : m.vertices) std::fprintf(f, "vt %.9g %.9g\n", v.uv.x, v.uv.y);
    for (const DecalVertex& v : m.vertices)
      std::fprintf(f, "vn %.9g %.9g %.9g\n", v.normal.x, v.normal.y, v.normal.z);
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
      const size_t a = base + m.indices[i] + 1;
      const size_t b = base + m.indices[i + 1] + 1;
      const size_t c = base + m.indices[i + 2] + 1;
      std::fprintf(f, "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", a, a, a, b, b, b, c, c, c);
    }
    base += m.vertices.size();
  }
  return std::fclose(f) == 0;
}

// One object per part: its vertices with normals, then its triangles.
inline bool writeSolidObj(const std::string& path, const std::vector<ObjPart>& parts) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  size_t base = 0;
  for (const ObjPart& part : parts) {
    const Mesh& solid = part.mesh->solid;
    if (solid.indices.empty()) continue;
    std::fprintf(f, "o %s\n", part.name.c_str());
    for (const MeshVertex& v : solid.vertices)
      std::fprintf(f, "v %.9g %.9g %.9g\n", v.pos.x, v.pos.y, v.pos.z);
    for (const MeshVertex& v : solid.vertices)
      std::fprintf(f, "vn %.9g %.9g %.9g\n", v.normal.x, v.normal.y, v.normal.z);
    for (size_t i = 0; i + 2 < solid.indices.size(); i += 3) {
      const size_t a = base + solid.indices[i] + 1;
      const size_t b = base + solid.indices[i + 1] + 1;
      const size_t c = base + solid.indices[i + 2] + 1;
      std::fprintf(f, "f %zu//%zu %zu//%zu %zu//%zu\n", a, a, b, b, c, c);
    }
    base += solid.vertices.size();
  }
  return std::fclose(f) == 0;
}

// One object per part with paint: its vertices with texture coordinates
// and normals, then its triangles.
inline bool writePaintObj(const std::string& path, const std::vector<ObjPart>& parts) {
  return writeDecalLayerObj(path, parts, &MeshData::paint);
}

}  // namespace tarvane
