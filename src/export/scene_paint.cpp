/*
 * Converts the decal triangles of the cached meshes into plain textured triangles for the scene
 * writers. Repeating tiles are cut into one piece per dash, because a tile that is only part of an
 * atlas cannot repeat through its texture coordinates. addScenePaint registers the paint
 * materials, exports the tagged runs as one mesh per marking kind, then hands the remaining
 * triangles to addOtherMarkings, which looks up the "paint" material. addSceneSigns is a separate
 * path that copies sign triangles uncut and uses an atlas drawn once per font file.
 */
#include "export/scene_paint.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "export/marking_entities.h"
#include "export/scene_model.h"
#include "export/scene_surfaces.h"
#include "export/sensor_tables.h"
#include "geometry/geo_cache.h"
#include "render/sign_atlas.h"

namespace tarvane {

namespace {

constexpr float kPaintLift = 0.015f;  // above the surface it is painted on
constexpr int32_t kSignAtlasCell = 128;
// The class and material numbers below are rows of the sensor tables as semanticExtras takes them,
// so they have to follow any reordering there.
constexpr int32_t kClassRoadLine = 24;
constexpr int32_t kClassTrafficSign = 8;
constexpr int32_t kMaterialPaintWhite = 4;
constexpr int32_t kMaterialPaintYellow = 5;
constexpr int32_t kMaterialSheeting = 6;
constexpr int32_t kMaterialSteel = 7;

PaintVertex lerp(const PaintVertex& a, const PaintVertex& b, float s) {
  PaintVertex p;
  p.pos = a.pos * (1.0f - s) + b.pos * s;
  p.normal = a.normal * (1.0f - s) + b.normal * s;
  p.uv = a.uv * (1.0f - s) + b.uv * s;
  // Exported normals must be unit vectors; a blend of two is shorter.
  const float length = glm::length(p.normal);
  // Two opposite normals can cancel to zero; that normal stays zero instead of being divided by
  // its length.
  if (length > 0.0f) p.normal /= length;
  return p;
}

int32_t paintMaterial(ExportScene& scene) {
  const auto found = scene.materialsByKey.find("paint");
  return found == scene.materialsByKey.end() ? -1 : found->second;
}

}  // namespace

namespace {

// The clip into a caller's array of at least n + 1 vertices (a convex
// polygon gains at most one); returns the count. Paint has hundreds of
// thousands of triangles, so the cutting allocates nothing.
size_t clipInto(const PaintVertex* polygon, size_t n, float t, bool keepAbove, PaintVertex* out) {
  // Walks the edges once, keeping the corners on the wanted side of u = t and adding a point where
  // an edge crosses. Corners exactly on the line count as inside for both directions, so
  // neighbouring cuts share their border.
  size_t count = 0;
  auto inside = [&](const PaintVertex& v) { return keepAbove ? v.uv.x >= t : v.uv.x <= t; };
  for (size_t i = 0; i < n; ++i) {
    const PaintVertex& a = polygon[i];
    const PaintVertex& b = polygon[(i + 1) % n];
    const bool inA = inside(a);
    if (inA) out[count++] = a;
    // One end is inside and the other is not, so the two u differ and the divisor is not zero. An
    // edge from u = 0 to u = 2 cut at 0.5 gives s = 0.25.
    if (inA != inside(b)) out[count++] = lerp(a, b, (t - a.uv.x) / (b.uv.x - a.uv.x));
  }
  return count;
}

void emitInto(ExportPrimitive& prim, const PaintVertex* polygon, size_t n, glm::vec4 rect,
              float uOffset, float uLength, float entityId) {
  if (n < 3) return;
  const uint32_t first = uint32_t(prim.positions.size());
  for (size_t i = 0; i < n; ++i) {
    const PaintVertex& v = polygon[i];
    // With a length, u becomes the fraction along the dash: 3.5 with offset 3 and length 2 gives
    // 0.25. Without one, the tile is stretched once over u 0 to 1.
    const float u = uLength > 0.0f ? (v.uv.x - uOffset) / uLength : std::clamp(v.uv.x, 0.0f, 1.0f);
    const float w = std::clamp(v.uv.y, 0.0f, 1.0f);
    prim.positions.push_back(v.pos);
    prim.normals.push_back(v.normal);
    prim.uvs.push_back(vec2(rect.x + rect.z * u, rect.y + rect.w * w));
    prim.entityIds.push_back(entityId);
  }
  // A fan around the first vertex, which suits convex polygons only and keeps their winding: four
  // corners give 0 1 2 and 0 2 3.
  for (uint32_t i = 1; i + 1 < uint32_t(n); ++i)
    prim.indices.insert(prim.indices.end(), {first, first + i, first + i + 1});
}

}  // namespace

std::vector<PaintVertex> clipPolygonU(const std::vector<PaintVertex>& polygon, float t,
                                      bool keepAbove) {
  std::vector<PaintVertex> out(polygon.size() + 1);
  out.resize(clipInto(polygon.data(), polygon.size(), t, keepAbove, out.data()));
  return out;
}

void emitPaintPolygon(ExportPrimitive& prim, const std::vector<PaintVertex>& polygon,
                      glm::vec4 rect, float uOffset, float uLength, float entityId) {
  emitInto(prim, polygon.data(), polygon.size(), rect, uOffset, uLength, entityId);
}

void addPaintRange(ExportPrimitive& prim, const MeshData& mesh, uint32_t first, uint32_t end,
                   float entityId) {
  const auto& vertices = mesh.paint.vertices;
  const auto& indices = mesh.paint.indices;
  // first and end are positions in the index list, not triangle numbers. An end beyond the list is
  // cut back, and an incomplete last triangle is ignored.
  const size_t stop = std::min<size_t>(end, indices.size());
  for (size_t i = first; i + 2 < stop; i += 3) {
    if (indices[i] >= vertices.size() || indices[i + 1] >= vertices.size() ||
        indices[i + 2] >= vertices.size())
      continue;
    PaintVertex triangle[3];
    for (int32_t k = 0; k < 3; ++k) {
      const DecalVertex& d = vertices[indices[i + k]];
      // Lifting along the normal keeps the paint from lying in the same plane as the surface and
      // flickering against it.
      triangle[k] = {d.pos + d.normal * kPaintLift, d.normal, d.uv};
    }
    // The first vertex decides the atlas rectangle and the dash pattern for the whole triangle.
    const DecalVertex& lead = vertices[indices[i]];
    const vec4 rect = lead.rect;
    const vec4 p = lead.params;
    float dash = 0.0f, period = 0.0f;
    if (p.z > 0.0f) {
      // y is the painted length and z the gap: 3 and 9 give a dash of 3 in every 12.
      dash = p.y;
      period = p.y + p.z;
    } else if (p.x > 0.0f) {
      dash = period = p.x;  // a repeating tile without gap
    } else {
      emitInto(prim, triangle, 3, rect, 0.0f, 0.0f, entityId);
      continue;
    }
    const float umin = std::min({triangle[0].uv.x, triangle[1].uv.x, triangle[2].uv.x});
    const float umax = std::max({triangle[0].uv.x, triangle[1].uv.x, triangle[2].uv.x});
    // Without finite bounds the dash loop below would never end.
    if (!std::isfinite(umin) || !std::isfinite(umax) || !std::isfinite(period)) continue;
    // Each cut adds at most one corner: three become four, then five.
    PaintVertex above[4], piece[5];
    // With dash 3, period 12 and u from 10 to 26, k runs from 0: the dash 0 to 3 misses the
    // triangle, 12 to 15 and 24 to 26 are emitted, and 36 ends the loop. Each start is computed
    // from k, so rounding does not add up along a long line.
    for (double k = std::floor(double(umin) / double(period));; k += 1.0) {
      const float c = float(k * double(period));
      if (!(c < umax)) break;
      const size_t n = clipInto(triangle, 3, c, true, above);
      if (n < 3) continue;
      const size_t m = clipInto(above, n, c + dash, false, piece);
      if (m < 3) continue;
      emitInto(prim, piece, m, rect, c, dash, entityId);
    }
  }
}

void addOtherMarkings(ExportScene& scene, const MeshData& mesh,
                      std::vector<std::pair<uint32_t, uint32_t>> runs) {
  const int32_t material = paintMaterial(scene);
  const uint32_t size = uint32_t(mesh.paint.indices.size());
  auto add = [&](uint32_t from, uint32_t to) {
    addPaintRange(scene.meshNamed("Markings_other").primitiveFor(material), mesh, from, to, 0.0f);
  };
  // Exports the gaps between the sorted runs. e is the furthest end so far, so overlapping runs
  // leave no false gap: 0-6, 3-9 and 12-18 in a list of 30 give 9-12 and 18-30.
  std::sort(runs.begin(), runs.end());
  uint32_t e = 0;
  for (const auto& [s, t] : runs) {
    if (e < s) add(e, s);
    e = std::max(e, t);
  }
  if (e < size) add(e, size);
}

void addSignTriangles(ExportScene& scene, const MeshData& mesh, int32_t signs, int32_t backs) {
  const auto& vertices = mesh.overlay.vertices;
  const auto& indices = mesh.overlay.indices;
  for (size_t i = 0; i + 3 <= indices.size(); i += 3) {
    if (indices[i] >= vertices.size() || indices[i + 1] >= vertices.size() ||
        indices[i + 2] >= vertices.size())
      continue;
    // params.w of the first vertex tells the back of a sign from its face.
    const bool back = vertices[indices[i]].params.w > 0.5f;
    ExportPrimitive& prim = scene.meshNamed("Signs").primitiveFor(back ? backs : signs);
    for (int32_t k = 0; k < 3; ++k) {
      const DecalVertex& d = vertices[indices[i + k]];
      // Taken before the position is appended, so it is the new vertex's own index; sign triangles
      // share no vertices.
      prim.indices.push_back(uint32_t(prim.positions.size()));
      prim.positions.push_back(d.pos);
      prim.normals.push_back(d.normal);
      prim.uvs.push_back(vec2(d.rect.x + d.rect.z * d.uv.x, d.rect.y + d.rect.w * d.uv.y));
    }
  }
}

void addScenePaint(ExportScene& scene, const Network& network, const GeoCache& cache,
                   const std::string& assetFolder, const std::vector<uint32_t>& roadIds,
                   const std::vector<uint32_t>& nodeIds) {
  ExportMaterial paint;
  paint.name = "Paint";
  paint.texture = scene.addImageFile(streetKitTexture(assetFolder, "T_Street_Decals.png"));
  paint.alphaMask = 1;
  paint.extras = semanticExtras(kClassRoadLine, kMaterialPaintWhite);
  const int32_t white = scene.addMaterial("paint", paint);
  // Same texture and alpha mask as the white paint; only the name and the extras differ.
  ExportMaterial yellowPaint = paint;
  yellowPaint.name = "PaintYellow";
  yellowPaint.extras = semanticExtras(kClassRoadLine, kMaterialPaintYellow);
  const int32_t yellow = scene.addMaterial("paint_yellow", yellowPaint);

  // Runs already exported, per mesh; only looked up, never walked.
  std::map<const MeshData*, std::vector<std::pair<uint32_t, uint32_t>>> done;
  for (const MarkingEntity& e : collectMarkingEntities(network, cache)) {
    if (!e.mesh || e.tagIndex < 0 || size_t(e.tagIndex) >= e.mesh->tags.size()) continue;
    const MeshTag& tag = e.mesh->tags[size_t(e.tagIndex)];
    ExportMesh& mesh = scene.meshNamed(std::string("Markings_") + markingKindName(e.kind));
    addPaintRange(mesh.primitiveFor(e.yellow ? yellow : white), *e.mesh, tag.first, tag.end,
                  float(e.id));
    // Keyed by the mesh's address, so the entities must point at the very meshes in the cache that
    // the loops below visit.
    done[e.mesh].emplace_back(tag.first, tag.end);
  }
  auto others = [&](const MeshData& mesh) {
    const auto found = done.find(&mesh);
    // A mesh without exported runs gets an empty list, and all its paint goes to "Markings_other".
    addOtherMarkings(scene, mesh, found == done.end() ? decltype(found->second){} : found->second);
  };
  for (uint32_t id : roadIds)
    if (const RoadGeo* geo = cache.findRoad(id)) others(geo->mesh);
  for (uint32_t id : nodeIds)
    if (const JunctionMesh* junction = cache.findJunction(id)) others(junction->mesh);
  others(cache.decals);

  const std::string prefix = "Markings_";
  // Has to come after all marking meshes are made, since it finds their nodes by name:
  // "Markings_other" gets the kind "other". The sensor values stay on the materials, as one mesh
  // can hold both white and yellow paint.
  for (ExportNode& node : scene.nodes) {
    if (node.name.size() <= 8 || node.name.compare(0, prefix.size(), prefix) != 0) continue;
    node.extras = nlohmann::json::object();
    node.extras["markingKind"] = node.name.substr(prefix.size());
    node.extras["semantic"] = semanticJson(kClassRoadLine);
  }
}

void addSceneSigns(ExportScene& scene, const GeoCache& cache, const std::string& assetFolder,
                   const std::vector<uint32_t>& roadIds) {
  ModelTexture atlas;
  atlas.key = kSignAtlasName;
  atlas.bytes = signAtlasPng(assetFolder);
  atlas.formatHint = "png";
  ExportMaterial faces;
  faces.name = "Signs";
  faces.texture = scene.addImage(atlas);
  faces.alphaMask = 1;
  faces.extras = semanticExtras(kClassTrafficSign, kMaterialSheeting);
  const int32_t signs = scene.addMaterial("signs", faces);
  // The backs keep the faces' texture and alpha mask, so the same texels are cut away, and the
  // base colour darkens them to grey.
  ExportMaterial backs = faces;
  backs.name = "SignBacks";
  backs.baseColor = vec4(0.3f, 0.3f, 0.32f, 1.0f);
  backs.extras = semanticExtras(kClassTrafficSign, kMaterialSteel);
  const int32_t signBacks = scene.addMaterial("signbacks", backs);
  for (uint32_t id : roadIds)
    if (const RoadGeo* geo = cache.findRoad(id))
      addSignTriangles(scene, geo->mesh, signs, signBacks);
}

// The lock is held while drawing, so concurrent callers wait and each font is drawn once. The
// returned reference outlives the lock because std::map does not move its elements and a finished
// entry is not changed again. A failed encoding stays stored as an empty image and is not retried.
const std::vector<uint8_t>& signAtlasPng(const std::string& assetFolder) {
  static std::mutex lock;
  static std::map<std::string, std::vector<uint8_t>> drawn;  // by font file
  const std::string font = assetFolder + "/../resources/fonts/OpenSans-Bold.ttf";
  std::lock_guard<std::mutex> hold(lock);
  const auto found = drawn.find(font);
  if (found != drawn.end()) return found->second;
  std::vector<uint8_t>& png = drawn[font];
  if (!encodePng(buildSignAtlas(font, kSignAtlasCell), png)) png.clear();
  return png;
}

}  // namespace tarvane
