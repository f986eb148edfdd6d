#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <utility>
#include <vector>

#include "model/types.h"

namespace tarvane {

class Network;
struct ExportPrimitive;
struct ExportScene;
struct GeoCache;
struct MeshData;

// The decal layers of a scene: paint cut into its visible dashes with the
// atlas cell mapped into plain texture coordinates, and sign faces.

// The name the sign atlas image goes by in a scene.
inline constexpr const char* kSignAtlasName = "tarvane_sign_atlas.png";

// A paint vertex while a triangle is clipped.
struct PaintVertex {
  vec3 pos{0.0f};
  vec3 normal{0.0f};
  glm::vec2 uv{0.0f};
};

// The polygon clipped to u >= t (keepAbove) or u <= t. Normals of the new
// points are interpolated and made unit again.
std::vector<PaintVertex> clipPolygonU(const std::vector<PaintVertex>& polygon, float t,
                                      bool keepAbove);

// Appends the polygon as a triangle fan with texture coordinates in the
// atlas rectangle: u' = (u - uOffset) / uLength, or clamp(u, 0, 1) when the
// length is not positive; v' = clamp(v, 0, 1). Needs 3 vertices.
void emitPaintPolygon(ExportPrimitive& prim, const std::vector<PaintVertex>& polygon,
                      glm::vec4 rect, float uOffset, float uLength, float entityId);

// The paint triangles of the run [first, end) of the mesh's paint indices,
// lifted 0.015 m and cut into dashes or tiles.
void addPaintRange(ExportPrimitive& prim, const MeshData& mesh, uint32_t first, uint32_t end,
                   float entityId);

// The paint of the mesh outside the given runs into "Markings_other".
void addOtherMarkings(ExportScene& scene, const MeshData& mesh,
                      std::vector<std::pair<uint32_t, uint32_t>> runs);

// The overlay triangles of a road: faces to "Signs", backs to "SignBacks"
// (material indices), in the mesh "Signs".
void addSignTriangles(ExportScene& scene, const MeshData& mesh, int32_t signs, int32_t backs);

// Paint and markings of every road (ids ascending as given), junction and
// free decal, with marking entity ids.
void addScenePaint(ExportScene& scene, const Network& network, const GeoCache& cache,
                   const std::string& assetFolder, const std::vector<uint32_t>& roadIds,
                   const std::vector<uint32_t>& nodeIds);

// The sign faces and backs of every road (ids ascending as given), the atlas
// an image with embedded PNG bytes. Called only when the map has a sign.
void addSceneSigns(ExportScene& scene, const GeoCache& cache, const std::string& assetFolder,
                   const std::vector<uint32_t>& roadIds);

// The sign atlas as PNG bytes, drawn once per process and font (the asset
// folder's "../resources/fonts/OpenSans-Bold.ttf"); empty when it cannot be
// encoded. Safe from several threads.
const std::vector<uint8_t>& signAtlasPng(const std::string& assetFolder);

}  // namespace tarvane
