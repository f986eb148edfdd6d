/*
 * Builds road signs and the pictures painted on road surfaces. A sign is a box pole in the main
 * mesh with two opposed plate faces in the overlay layer, or a single model instance when it has
 * the signal shape and that model is found. A decal is a grid of vertices in the paint layer that
 * follows the road's frames and surface heights, or lies flat when no curve is given. Its vertices
 * and indices are appended between openTag and closeTag, so that order has to stay.
 */
#include "geometry/sign_mesh.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <optional>

#include "geometry/asset_lookup.h"
#include "geometry/barrier_mesh.h"
#include "geometry/road_station.h"
#include "model/catalog.h"
#include "model/enums.h"

namespace tarvane {

namespace {

constexpr int32_t kSignalShape = 7;
constexpr int32_t kOblongShape = 6;
constexpr float kPlateGap = 0.012f;  // front and back lie this far either side of the plate centre
constexpr float kPoleHalf = 0.035f;
constexpr vec3 kPoleTint{0.62f, 0.63f, 0.65f};

// Tag values of the decal rows: kind, then the turns an arrow shows.
constexpr uint8_t kDecalTagKind[] = {6, 6, 6, 6, 6, 8, 8, 8, 7, 3, 5};
// Has entries for decal kinds 0 to 4 alone, so check the range before indexing.
constexpr uint8_t kArrowTurns[] = {2, 4, 1, 6, 3};

}  // namespace

void signPlate(MeshData& mesh, vec3 centre, vec3 side, float size, vec3 offset, vec3 normal,
               vec4 rect, bool back) {
  const vec3 half = side * (size / 2.0f);
  const vec3 up(0.0f, size / 2.0f, 0.0f);
  // Runs round the square from the upper corner on the -side edge, in step with uvs, so the
  // picture's v grows downwards.
  const vec3 corners[4] = {centre - half + up, centre + half + up, centre + half - up,
                           centre - half - up};
  const glm::vec2 uvs[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  DecalMesh& layer = mesh.overlay;
  // Taken before the vertices are appended, because the indices count from the start of the whole
  // layer.
  const uint32_t base = uint32_t(layer.vertices.size());
  for (int i = 0; i < 4; ++i) {
    DecalVertex v;
    v.pos = corners[i] + offset;
    v.normal = normal;
    v.uv = uvs[i];
    v.rect = rect;
    v.params = vec4(0.0f, 0.0f, 0.0f, back ? 1.0f : 0.0f);
    v.tint = vec4(1.0f);
    layer.vertices.push_back(v);
  }
  // Each face is wound to look outwards from its own side.
  const uint32_t front[6] = {0, 1, 2, 0, 2, 3};
  // Swaps the last two corners of both triangles, which reverses the winding while the four
  // vertices keep their order.
  const uint32_t rear[6] = {0, 2, 1, 0, 3, 2};
  for (uint32_t i : back ? rear : front) layer.indices.push_back(base + i);
}

void buildSignMesh(int32_t kind, float value, vec3 position, vec3 facing, MeshData& mesh) {
  const std::vector<SignKind>& kinds = signKinds();
  if (kind < 0 || kind >= int32_t(kinds.size())) return;
  const int32_t shape = kinds[size_t(kind)].shape;
  // The small x term keeps the normalise from dividing zero by zero: a facing with no plan part,
  // such as (0, 1, 0), gives +x.
  const vec3 d = glm::normalize(vec3(facing.x + 1e-6f, 0.0f, facing.z));
  // Level and at right angles to d: facing +z gives a side of +x.
  const vec3 side = glm::normalize(vec3(d.z, 0.0f, -d.x));

  // Without the model the code falls through, and the signal gets a pole and a large plate
  // instead.
  if (shape == kSignalShape) {
    const int32_t model = findAssetModel("traffic-light");
    if (model >= 0) {
      ModelInstance inst;
      inst.model = model;
      inst.transform = axesMatrix(position, -d, side, assetScale("traffic-light"));
      mesh.instances.push_back(inst);
      return;
    }
  }

  const bool large = shape == kOblongShape || shape == kSignalShape;
  const float b = large ? 1.1f : 0.8f;
  const float c = shape == kSignalShape ? 2.6f : 2.15f;
  // The pole's centre is 0.05 behind the plate, so its near side, at 0.015, clears the rear face
  // at 0.012. It starts 0.3 below the foot and, for a 0.8 plate, ends at 2.15 + 0.16 = 2.31,
  // hidden below the plate's top edge at 2.55.
  boxMesh(mesh, position - d * 0.05f, d, side, kPoleHalf, kPoleHalf, position.y - 0.3f,
          position.y + c + 0.2f * b, kPoleTint, 1.0f);

  const vec3 centre = position + vec3(0.0f, c, 0.0f);
  const vec4 rect = signAtlasRect(kind, value);
  signPlate(mesh, centre, side, b, d * kPlateGap, d, rect, false);
  signPlate(mesh, centre, side, b, -d * kPlateGap, -d, rect, true);
}

void buildDecalMesh(MeshData& mesh, const RoadCurve* curve, const Profile* profile,
                    const Decal& decal, RoadStations* shared) {
  const bool onRoad = curve != nullptr;
  const bool known = decal.kind >= 0 && decal.kind < kDecalKindCount;
  MeshTag tag = openTag(mesh, known ? kDecalTagKind[decal.kind] : 12);
  if (known && decal.kind < 5) tag.turns = kArrowTurns[decal.kind];
  // The tag holds the kind in one byte, so negative kinds and those above 255 both become 255.
  tag.decal = decal.kind < 0 ? uint8_t(255) : uint8_t(std::min(decal.kind, 255));
  if (!onRoad) {
    tag.road = decal.road;
    tag.lane = -1;
  }
  tag.s0 = onRoad ? decal.s - decal.length / 2.0f : 0.0f;
  tag.s1 = onRoad ? decal.s + decal.length / 2.0f : 0.0f;
  tag.width = 0.15f;
  tag.rotation = decal.rot;

  // Clamped, so an unknown kind still has a picture to draw, while its tag keeps the unknown
  // marking.
  const DecalKind* pic = decalKind(std::clamp(decal.kind, 0, kDecalKindCount - 1));
  const vec4 rect(pic->atlasX / 1024.0f, pic->atlasY / 1024.0f, pic->atlasW / 1024.0f,
                  pic->atlasH / 1024.0f);
  const float L = decal.length;
  // Keeps the picture's proportions: 100 x 400 atlas units at length 4 give width 1, and a rotated
  // picture of 400 x 100 gives the same.
  const float W = L * (pic->rotated ? pic->atlasH / pic->atlasW : pic->atlasW / pic->atlasH);
  const float g = decal.rot * kRadiansPerDegree;
  const float cg = std::cos(g);
  const float sg = std::sin(g);

  // Eight strips let the picture bend with the road; on flat ground one quad row is enough.
  const int32_t rows = onRoad ? 8 : 1;
  static_assert(kRoadDecalVertices == 9 * 4 && kRoadDecalIndices == 8 * 3 * 6);
  // The four vertices of a row mostly share their distance along the road.
  std::optional<RoadStations> own;
  if (onRoad && !shared) own.emplace(*curve, profile);
  RoadStations* stations = shared ? shared : own ? &*own : nullptr;
  DecalMesh& layer = mesh.paint;
  const uint32_t base = uint32_t(layer.vertices.size());
  for (int32_t r = 0; r <= rows; ++r) {
    const float f = float(r) / float(rows);
    const float a = L / 2.0f - f * L;
    for (int32_t i = 0; i <= 3; ++i) {
      const float h = float(i) / 3.0f;
      const float x = h * W - W / 2.0f;
      // Turns the offset (a along, x across) by the decal's rotation: at 0 degrees ds = a and dt =
      // x, at 90 degrees ds = -x and dt = a.
      const float ds = cg * a - sg * x;
      const float dt = sg * a + cg * x;
      DecalVertex v;
      if (onRoad) {
        const float s = decal.s + ds;
        const float t = decal.t + dt;
        // The reference stays good through the next calls because they ask for the same s, which
        // finds this station again and does not reuse its slot.
        const CurveFrame& fr = stations->frame(s);
        const float y = stations->height(s, t);
        v.pos = fr.pos + fr.lateral * t + vec3(0.0f, y, 0.0f);
        v.normal = stations->up(s);
      } else {
        v.pos = decal.pos + vec3(ds, 0.0f, dt);
        v.normal = vec3(0.0f, 1.0f, 0.0f);
      }
      const float across = pic->mirrored ? 1.0f - h : h;
      // A rotated picture lies sideways in the atlas, so its u runs along the road and its v
      // across it.
      v.uv = pic->rotated ? glm::vec2(1.0f - f, across) : glm::vec2(across, f);
      v.rect = rect;
      v.params = vec4(0.0f);
      v.tint = vec4(1.0f);
      layer.vertices.push_back(v);
    }
  }
  for (int32_t r = 0; r < rows; ++r) {
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t p = base + uint32_t(r) * 4 + i;
      const uint32_t q = p + 1;
      const uint32_t rq = q + 4;
      const uint32_t rp = p + 4;
      for (uint32_t k : {p, q, rq, p, rq, rp}) layer.indices.push_back(k);
    }
  }
  closeTag(mesh, tag);
}

}  // namespace tarvane
