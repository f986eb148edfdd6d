/*
 * Turns one road into triangles, paint and placed models. buildRoadMesh trims the curve by its two
 * setbacks, samples it, tabulates the lane boundaries at those samples and sweeps strips and walls
 * between them; islands, end faces, paint and roadside models follow. The primitives append to the
 * solid layer and refer to vertices by index. The solid index count is stored before barriers,
 * signs, piers and tunnel pieces are added, so the order of the steps decides what that count
 * covers.
 */
#include "geometry/road_mesh.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "diag/log.h"
#include "geometry/asset_lookup.h"
#include "geometry/barrier_mesh.h"
#include "geometry/road_paint.h"
#include "geometry/sign_mesh.h"
#include "geometry/tunnel_geo.h"
#include "model/enums.h"

namespace tarvane {

namespace {

constexpr float kSampleMargin =
    0.02f;  // curve samples this close to an end are left to the end frame
constexpr float kMinSurface = 0.05f;   // shortest road surface that is built
constexpr float kVisibleLane = 0.02f;  // a lane narrower than this everywhere has no surface
constexpr float kRaisedLane = 0.005f;  // lanes above this get an end face
constexpr float kFillStep = 1.0f;      // extra samples where the cross-section changes
// A fill sample closer than this to the next curve sample is left out, which avoids a sliver of a
// quad.
constexpr float kFillMargin = 0.3f;
constexpr float kTramGauge = 0.7175f;  // rail centre from the lane centre
constexpr float kRailHalfWidth = 0.036f;
constexpr float kRailLift = 0.012f;
constexpr float kTramMinWidth = 1.8f;
constexpr float kIslandStep = 1.0f;  // slices and kerb edges of a raised island
// Insets are measured from the lane boundary towards the inside of the road or lane.
constexpr float kLightInset = 0.45f;
constexpr float kTreeInset = 1.3f;

vec3 tintOf(const LaneType* t) { return vec3(t->tint[0], t->tint[1], t->tint[2]); }

// A point of the road surface at (s, t), lifted by extra.
vec3 surfacePoint(const RoadCurve& curve, const Profile& profile, float s, float t, float extra) {
  return roadPoint(curve.frameAt(s), t, profile.laneHeightAt(s, t) + extra);
}

// Shoelace sum: positive when the points run counterclockwise with s to the right and t up.
// Triangle (0,0), (2,0), (0,2) gives 2. raisedIsland needs just the sign.
float signedArea(const std::vector<vec2>& pts) {
  float area = 0.0f;
  for (size_t i = 0; i < pts.size(); ++i) {
    const vec2 p = pts[i];
    const vec2 q = pts[(i + 1) % pts.size()];
    area += p.x * q.y - q.x * p.y;
  }
  return area * 0.5f;
}

// Covers the island's top with quads, slice by slice along s, then walls its outline with kerbs.
// The outline is in road coordinates, x being s and y being t, and must not be empty, since its
// first point is read at once.
void raisedIsland(MeshData& mesh, const RoadCurve& curve, const Profile& profile,
                  const Area& area) {
  const std::vector<vec2>& pts = area.pts;
  float lo = pts.front().x;
  float hi = pts.front().x;
  for (const vec2& p : pts) {
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  std::vector<float> cuts;
  // Beyond the step bound the outline points alone cut the island.
  for (int32_t m = 0; lo + float(m) * kIslandStep <= hi && m < kMaxRoadSteps; ++m)
    cuts.push_back(lo + float(m) * kIslandStep);
  // Outline corners are cuts too, so the slanted edges between them are followed closely by the
  // quads.
  for (const vec2& p : pts) cuts.push_back(p.x);
  cuts.push_back(hi);
  std::sort(cuts.begin(), cuts.end());
  // Sorted cuts less than 0.02 after the last kept one are dropped. With cuts 0, 1, 1.01, 2 and
  // 2.5, the 1.01 goes and four slices are left to build three strips from.
  std::vector<float> slices;
  for (float c : cuts)
    if (slices.empty() || c - slices.back() >= 0.02f) slices.push_back(c);

  const vec3 topTint = tintOf(laneType(LaneMedian));
  for (size_t k = 0; k + 1 < slices.size(); ++k) {
    // Pulled in a little from both cuts, so that the crossing lines pass beside a corner lying on
    // a cut and not through it. The 0.02 spacing above leaves about 0.01 between a and b even in
    // the thinnest slice.
    const float a = slices[k] + 0.005f;
    const float b = slices[k + 1] - 0.005f;
    const std::vector<float> ta = polygonCrossings(pts, a);
    const std::vector<float> tb = polygonCrossings(pts, b);
    // The crossings at a and b are matched by position in the list. Where the counts differ there
    // is no such match, and the slice gets no top.
    if (ta.size() != tb.size() || ta.size() < 2) continue;
    const vec3 up = frameUp(curve.frameAt((a + b) / 2.0f));
    // Crossings come sorted by t, so 0 to 1 is inside the outline, 1 to 2 outside, 2 to 3 inside
    // again. A concave island thus gets several quads in one slice, with the gaps left open.
    for (size_t j = 0; j + 1 < ta.size(); j += 2) {
      const uint32_t p = addSolidVertex(mesh, surfacePoint(curve, profile, a, ta[j], area.height),
                                        up, topTint, 2.0f);
      const uint32_t q = addSolidVertex(
          mesh, surfacePoint(curve, profile, a, ta[j + 1], area.height), up, topTint, 2.0f);
      const uint32_t r = addSolidVertex(
          mesh, surfacePoint(curve, profile, b, tb[j + 1], area.height), up, topTint, 2.0f);
      const uint32_t s = addSolidVertex(mesh, surfacePoint(curve, profile, b, tb[j], area.height),
                                        up, topTint, 2.0f);
      addQuad(mesh, p, q, r, s);
    }
  }

  // Kerbs run clockwise in (s, t), so each edge's plan perpendicular looks out.
  std::vector<vec2> ring = resamplePolygon(pts, kIslandStep);
  if (signedArea(ring) > 0.0f) std::reverse(ring.begin(), ring.end());
  for (size_t i = 0; i < ring.size(); ++i) {
    const vec2 p = ring[i];
    const vec2 q = ring[(i + 1) % ring.size()];
    const vec3 p0 = surfacePoint(curve, profile, p.x, p.y, 0.0f);
    const vec3 q0 = surfacePoint(curve, profile, q.x, q.y, 0.0f);
    const float dx = q0.x - p0.x;
    const float dz = q0.z - p0.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    // Repeated outline points give an edge without length in plan; it takes a zero normal here
    // instead of a division by zero.
    const vec3 n = len > 1e-9f ? vec3(-dz / len, 0.0f, dx / len) : vec3(0.0f);
    // The kerb foot sits on the lane surface and its top at area.height above it, the same height
    // the top quads use, so the two meet.
    const vec3 lift(0.0f, area.height, 0.0f);
    const uint32_t v0 = addSolidVertex(mesh, p0, n, kKerbTint, 1.0f);
    const uint32_t v1 = addSolidVertex(mesh, q0, n, kKerbTint, 1.0f);
    const uint32_t v2 = addSolidVertex(mesh, q0 + lift, n, kKerbTint, 1.0f);
    const uint32_t v3 = addSolidVertex(mesh, p0 + lift, n, kKerbTint, 1.0f);
    addQuad(mesh, v0, v1, v2, v3);
  }
}

// Faces that close a road end that meets no continuing road surface.
void endFaces(MeshData& mesh, const CurveFrame& frame, const Profile& slice, float sign,
              int32_t kind) {
  if (kind == EndThrough) return;
  const int32_t n = int32_t(slice.lanes.size());
  std::vector<float> b;  // slice.boundary of each boundary
  slice.boundaries(b);
  for (int32_t i = 0; i < n; ++i) {
    const float h = slice.lanes[size_t(i)].height;
    if (h > kRaisedLane)
      endFace(mesh, frame, b[size_t(i)], b[size_t(i) + 1], 0.0f, h, sign, kKerbTint, 1.0f);
  }
  // An open end shows the road's body as well, so one face across the full width closes it from
  // the underside up to height 0. Other kinds that get this far have just the raised lanes closed.
  if (kind == EndOpen)
    endFace(mesh, frame, b[0], b[size_t(n)], -kRoadDepth, 0.0f, sign, kWallTint, 1.0f);
}

// Builds a column and a crossbeam for each pier of this road. The beam fills the 0.6 below the
// underside of the road; the column runs from 0.3 under the terrain up to the beam.
void piers(MeshData& mesh, const Network& network, const Road& road, const RoadCurve& curve) {
  const Profile& profile = road.profile;
  const int32_t n = int32_t(profile.lanes.size());
  std::vector<float> b;
  for (const Pier& pier : network.piers) {
    if (pier.road != road.id) continue;
    // A pier placed past the end of the curve stands at its end.
    const float s = std::clamp(pier.s, 0.0f, curve.length);
    const CurveFrame f = curve.frameAt(s);
    profile.boundariesAt(s, b);
    const float width = b[size_t(n)] - b[0];
    const vec3 foot = f.pos + f.lateral * pier.lateral;
    const float deck = f.pos.y - kRoadDepth;
    const float ground = network.terrain.heightAt(foot.x, foot.z);
    // The column's height is the clearance less 0.3: a clearance of 5 gives 4.7, one of 0.3 gives
    // 0. Below that its top would lie under its foot.
    if (deck - ground < 0.3f) continue;
    boxMesh(mesh, foot, f.tangent, f.lateral, 0.7f, std::min(3.0f, width * 0.25f), ground - 0.3f,
            deck - 0.6f, kWallTint, 1.0f);
    // The beam is centred between the outer boundaries, whatever the lateral offset of the column.
    const vec3 middle = f.pos + f.lateral * ((b[0] + b[size_t(n)]) / 2.0f);
    // Without a width of its own a pier takes 0.42 of the road's as the half width, so 4.2 for a
    // road 10 wide.
    const float half = pier.width > 0.0f ? pier.width / 2.0f : width * 0.42f;
    boxMesh(mesh, middle, f.tangent, f.lateral, 0.9f, half, deck - 0.6f, deck, kWallTint, 1.0f);
  }
}

}  // namespace

// ---- Primitives ----------------------------------------------------------------

uint32_t addSolidVertex(MeshData& mesh, vec3 position, vec3 normal, vec3 tint, float material) {
  mesh.solid.vertices.push_back(MeshVertex{position, normal, tint, material});
  return uint32_t(mesh.solid.vertices.size() - 1);
}

// Makes the triangles p q r and p r s, which share the diagonal p to r. The corners must therefore
// be given in order around the quad; swapping two neighbours would fold it.
void addQuad(MeshData& mesh, uint32_t p, uint32_t q, uint32_t r, uint32_t s) {
  mesh.solid.indices.insert(mesh.solid.indices.end(), {p, q, r, p, r, s});
}

// With lateral +z and tangent +x the cross product is +y. If the two are parallel or zero there is
// no direction to normalise, and plain +y is returned.
vec3 frameUp(const CurveFrame& f) {
  const vec3 up = glm::cross(f.lateral, f.tangent);
  const float len = glm::length(up);
  return len > 1e-9f ? up / len : vec3(0.0f, 1.0f, 0.0f);
}

// Adds two vertices per sample, left then right, so sample k owns first + 2k and first + 2k + 1.
// left and right must hold a value for every sample. `down` changes the normals alone; the index
// order stays the same.
void surfaceStrip(MeshData& mesh, const std::vector<CurveFrame>& samples,
                  const std::vector<float>& left, const std::vector<float>& right, float y,
                  vec3 tint, float material, bool down) {
  const uint32_t first = uint32_t(mesh.solid.vertices.size());
  for (size_t k = 0; k < samples.size(); ++k) {
    const CurveFrame& f = samples[k];
    const vec3 n = down ? vec3(0.0f, -1.0f, 0.0f) : frameUp(f);
    addSolidVertex(mesh, roadPoint(f, left[k], y), n, tint, material);
    addSolidVertex(mesh, roadPoint(f, right[k], y), n, tint, material);
  }
  for (uint32_t k = 1; k < samples.size(); ++k) {
    const uint32_t p = first + 2 * (k - 1);
    // Around the quad: left and right of the earlier sample, then right and left of the later one.
    addQuad(mesh, p, p + 1, p + 3, p + 2);
  }
}

// Laid out like surfaceStrip, with the lower and upper vertex of a sample as the pair. The wall
// follows one line of offsets, and side 1 turns its normal along the lateral, -1 against it. It
// adds its own vertices, so the edge to the lane surface keeps two separate normals.
void sideWall(MeshData& mesh, const std::vector<CurveFrame>& samples,
              const std::vector<float>& offsets, float y0, float y1, float side, vec3 tint,
              float material) {
  const uint32_t first = uint32_t(mesh.solid.vertices.size());
  for (size_t k = 0; k < samples.size(); ++k) {
    const CurveFrame& f = samples[k];
    const vec3 n = f.lateral * side;
    addSolidVertex(mesh, roadPoint(f, offsets[k], y0), n, tint, material);
    addSolidVertex(mesh, roadPoint(f, offsets[k], y1), n, tint, material);
  }
  for (uint32_t k = 1; k < samples.size(); ++k) {
    const uint32_t p = first + 2 * (k - 1);
    addQuad(mesh, p, p + 1, p + 3, p + 2);
  }
}

// Closes the cross-section between t0 and t1 at one frame. sign -1 looks back along the road, for
// its start; 1 looks ahead, for its end.
void endFace(MeshData& mesh, const CurveFrame& frame, float t0, float t1, float y0, float y1,
             float sign, vec3 tint, float material) {
  const vec3 n = frame.tangent * sign;
  const uint32_t p = addSolidVertex(mesh, roadPoint(frame, t0, y0), n, tint, material);
  const uint32_t q = addSolidVertex(mesh, roadPoint(frame, t1, y0), n, tint, material);
  const uint32_t r = addSolidVertex(mesh, roadPoint(frame, t1, y1), n, tint, material);
  const uint32_t s = addSolidVertex(mesh, roadPoint(frame, t0, y1), n, tint, material);
  addQuad(mesh, p, q, r, s);
}

// The result has at least two frames, exactly at a and b, with the curve's own in between. For a =
// 3, a frame at 3.01 is dropped and one at 3.03 kept, so no tiny quad appears next to an end.
std::vector<CurveFrame> roadSamples(const RoadCurve& curve, float a, float b) {
  std::vector<CurveFrame> out;
  out.push_back(curve.frameAt(a));
  for (const CurveFrame& f : curve.frames)
    if (f.s > a + kSampleMargin && f.s < b - kSampleMargin) out.push_back(f);
  out.push_back(curve.frameAt(b));
  return out;
}

// Curve frames alone may be far apart on a straight road, where a changing lane width would be
// drawn too coarsely. Extra frames go in where the profile changes; elsewhere the samples stay as
// they are.
std::vector<CurveFrame> sectionSamples(const RoadCurve& curve, const Profile& profile, float a,
                                       float b) {
  std::vector<CurveFrame> base = roadSamples(curve, a, b);
  if (!profile.varies()) return base;
  const std::vector<float> breaks = profile.sectionBreaks();
  if (breaks.size() < 2) return base;
  std::vector<CurveFrame> out;
  int32_t filled = 0;  // a long road with a varying profile fills no more than the step bound
  for (size_t k = 0; k < base.size(); ++k) {
    out.push_back(base[k]);
    if (k + 1 == base.size()) break;
    const float sk = base[k].s;
    const float sn = base[k + 1].s;
    bool changes = false;
    // True when the span from sk to sn overlaps a stretch between two neighbouring breaks. With
    // breaks 20 and 30, a span 18 to 22 counts, while 10 to 20 merely touches and does not.
    for (size_t j = 1; j < breaks.size() && !changes; ++j)
      changes = sn > breaks[j - 1] && sk < breaks[j];
    if (!changes) continue;
    // Between samples at 10 and 13.2 this adds 11 and 12; 13 is past the limit of 12.9.
    for (int32_t m = 1; sk + float(m) * kFillStep < sn - kFillMargin && filled < kMaxRoadSteps;
         ++m, ++filled)
      out.push_back(curve.frameAt(sk + float(m) * kFillStep));
  }
  return out;
}

// Returns, in ascending order, the t values where the line at s cuts the closed outline; the last
// point joins back to the first.
std::vector<float> polygonCrossings(const std::vector<vec2>& outline, float s) {
  std::vector<float> ts;
  for (size_t i = 0; i < outline.size(); ++i) {
    const vec2 p = outline[i];
    const vec2 q = outline[(i + 1) % outline.size()];
    // A corner exactly at s counts as not below it, so an outline passing through it is counted
    // once and not twice. The test also rules out edges with p.x equal to q.x, which would divide
    // by zero below.
    if ((p.x < s) == (q.x < s)) continue;
    // For an edge from (0,0) to (4,2) and s = 1 this gives 2 * 1/4 = 0.5.
    ts.push_back(p.y + (q.y - p.y) * ((s - p.x) / (q.x - p.x)));
  }
  std::sort(ts.begin(), ts.end());
  // Callers read the values as inside pairs, so the count handed back must be even.
  if (ts.size() % 2 == 1) ts.pop_back();
  return ts;
}

// Splits the outline's edges into equal parts and keeps its corners. An edge of 2.5 with maxLength
// 1 becomes three parts, starting at 0, 1/3 and 2/3 of it; its end point is added as the start of
// the next edge, so it does not appear twice.
std::vector<vec2> resamplePolygon(const std::vector<vec2>& outline, float maxLength) {
  std::vector<vec2> out;
  for (size_t i = 0; i < outline.size(); ++i) {
    const vec2 p = outline[i];
    const vec2 q = outline[(i + 1) % outline.size()];
    const float cut = std::ceil(glm::length(q - p) / maxLength);
    // Compared as a float first, because converting a value too large for int32_t is undefined.
    // Past the bound the parts get longer than maxLength; an edge without length still yields its
    // start point.
    const int32_t parts = cut < float(kMaxRoadSteps) ? std::max(1, int32_t(cut)) : kMaxRoadSteps;
    for (int32_t k = 0; k < parts; ++k) out.push_back(p + (q - p) * (float(k) / float(parts)));
  }
  return out;
}

const char* lightModelName(int32_t model) {
  static const char* const kNames[] = {"light-square", "light-curved", "light-square-double",
                                       "light-curved-double"};
  // A number outside the table takes the nearest entry: -1 gives the first name, 9 the last.
  return kNames[std::clamp(model, 0, 3)];
}

const char* treeModelName(int32_t model) {
  static const char* const kNames[] = {"tree_default",    "tree_oak",       "tree_detailed",
                                       "tree_cone",       "tree_fat",       "tree_palmTall",
                                       "tree_pineRoundC", "plant_bushLarge"};
  return kNames[std::clamp(model, 0, 7)];
}

// Places one row of lights or trees between s0 and s1. offset gives the boundary at s, and side
// tells which way is inwards: -1 moves by +inset, 1 by -inset. It adds instances and no triangles.
void roadsideModels(MeshData& mesh, const Road& road, const RoadCurve& curve, float s0, float s1,
                    const std::function<float(float)>& offset, int32_t side, int32_t kind,
                    float inset) {
  const bool lights = kind == RoadsideLights;
  const char* name = lights ? lightModelName(road.lightModel) : treeModelName(road.treeModel);
  const int32_t model = findAssetModel(name);
  if (model < 0) return;
  const float scale = assetScale(name);
  // The lower bound of 4 keeps a zero or negative spacing from repeating the same spot.
  const float g = std::max(4.0f, lights ? road.lightSpacing : road.treeSpacing);
  // Lights start half a spacing in and trees a quarter, so rows of equal spacing do not coincide.
  // With s0 = 0 and spacing 20, lights stand at 12, 32 and trees at 7, 27.
  const float first = s0 + 2.0f + g * (lights ? 0.5f : 0.25f);
  for (int32_t m = 0;; ++m) {
    const float s = first + g * float(m);
    // Written as a negated comparison so that a NaN position ends the loop too.
    if (!(s < s1 - 2.0f)) break;
    if (m == kMaxRoadSteps) {
      // A road from a file may be any length: the rest of it stays bare.
      const double wanted = std::floor((double(s1) - 2.0 - double(first)) / double(g)) + 1.0;
      // wanted is the full count for the row: first 12, spacing 20 and s1 100 give floor(86 / 20)
      // + 1 = 5. The m already placed are taken off, leaving the number left out.
      logMessage("road %u: %.0f %s left out beyond %.0f m (at most %d along one side)", road.id,
                 wanted - double(m), lights ? "street lights" : "trees", double(s), m);
      break;
    }
    const CurveFrame f = curve.frameAt(s);
    const float t = offset(s) + (side < 0 ? inset : -inset);
    const vec3 pos = roadPoint(f, t, road.profile.laneHeightAt(s, t));
    ModelInstance instance;
    instance.model = model;
    if (lights) {
      vec3 x = side < 0 ? -f.lateral : f.lateral;
      // Flattened to the horizontal, so a light stands upright on a banked road, its x axis
      // pointing away from the road's inside.
      x.y = 0.0f;
      x = glm::normalize(x);
      instance.transform = axesMatrix(pos, x, vec3(x.z, 0.0f, -x.x), scale);
    } else {
      // Angle and size follow from s alone: a road grows the same trees on every rebuild.
      const float a = std::fmod(s * 37.13f, 6.2831f);
      // The fraction scales to a factor from 0.85 to just under 1.15; at s = 10 it is 0.18 * 0.3 +
      // 0.85 = 0.904.
      const float size = (std::fmod(s * 0.618f, 1.0f) * 0.3f + 0.85f) * scale;
      instance.transform = axesMatrix(pos, vec3(std::cos(a), 0.0f, std::sin(a)),
                                      vec3(-std::sin(a), 0.0f, std::cos(a)), size);
    }
    mesh.instances.push_back(instance);
  }
}

// ---- The road builder -----------------------------------------------------------

void GeoCache::buildRoadMesh(const Network& network, const Road& road, RoadGeo& geo) {
  // Set before anything is painted, since tags opened during the build copy these ids.
  setBuildContext(road.id, 0, -1);
  // Swaps scratch arrays into geo.mesh and puts the result back when the method is left, by the
  // early return as well. The reference below stays valid, because contents are swapped and not
  // the object.
  const ScratchBuild scratch(geo.mesh, surfaces);
  MeshData& mesh = geo.mesh;
  // Reset ahead of the early return, so a road too short to build is left with an empty mesh and
  // matching counts.
  geo.uploaded = false;
  geo.bodyIndexCount = 0;
  const RoadCurve& curve = geo.curve;
  const Profile& profile = road.profile;
  const int32_t n = int32_t(profile.lanes.size());
  const float s0 = geo.startSetback;
  // A curve 50 long with setbacks 6 and 8 is surfaced from 6 to 42.
  const float s1 = curve.length - geo.endSetback;
  if (n == 0 || curve.frames.size() < 2 || s1 - s0 < kMinSurface) return;

  const std::vector<CurveFrame> samples = sectionSamples(curve, profile, s0, s1);
  const size_t count = samples.size();
  // bounds[i][k] is boundary i at sample k, so one row can be handed to surfaceStrip or sideWall
  // as it is. n lanes have n + 1 boundaries: lane i lies between rows i and i + 1.
  std::vector<std::vector<float>> bounds(size_t(n) + 1, std::vector<float>(count));
  std::vector<float> row;
  for (size_t k = 0; k < count; ++k) {
    profile.boundariesAt(samples[k].s, row);
    for (size_t i = 0; i <= size_t(n); ++i) bounds[i][k] = row[i];
  }
  const Profile startSlice = profile.sliceAt(s0);
  const Profile endSlice = profile.sliceAt(s1);
  // One wide enough sample makes a lane visible, so a lane that tapers to nothing is still built
  // over the whole length.
  auto laneVisible = [&](int32_t i) {
    for (size_t k = 0; k < count; ++k)
      if (bounds[size_t(i) + 1][k] > bounds[size_t(i)][k] + kVisibleLane) return true;
    return false;
  };

  // Lane surfaces.
  for (int32_t i = 0; i < n; ++i) {
    if (!laneVisible(i)) continue;
    const ProfileLane& lane = profile.lanes[size_t(i)];
    const LaneType* type = laneType(lane.type);
    surfaceStrip(mesh, samples, bounds[size_t(i)], bounds[size_t(i) + 1], lane.height, tintOf(type),
                 float(type->surface), false);
  }
  // Kerb faces look towards the lower lane.
  for (int32_t i = 1; i < n; ++i) {
    const float hl = profile.lanes[size_t(i) - 1].height;
    const float hr = profile.lanes[size_t(i)].height;
    if (std::fabs(hl - hr) < kKerbStep) continue;
    // With 0.15 on the left and 0 on the right the wall spans 0 to 0.15 and faces right, towards
    // the lower lane.
    sideWall(mesh, samples, bounds[size_t(i)], std::min(hl, hr), std::max(hl, hr),
             hl > hr ? 1.0f : -1.0f, kKerbTint, 1.0f);
  }
  // The body: outer walls and underside.
  sideWall(mesh, samples, bounds[0], -kRoadDepth, profile.lanes.front().height, -1.0f, kWallTint,
           1.0f);
  // The outer walls end at the height of the first and last lane, so they meet those lanes'
  // surfaces even when these are raised.
  sideWall(mesh, samples, bounds[size_t(n)], -kRoadDepth, profile.lanes.back().height, 1.0f,
           kWallTint, 1.0f);
  surfaceStrip(mesh, samples, bounds[0], bounds[size_t(n)], -kRoadDepth, kUndersideTint, 1.0f,
               true);

  // Tram rails.
  for (int32_t i = 0; i < n; ++i) {
    const ProfileLane& lane = profile.lanes[size_t(i)];
    if (lane.type != LaneTram || !laneVisible(i)) continue;
    for (float z : {-1.0f, 1.0f}) {
      std::vector<float> left(count);
      std::vector<float> right(count);
      for (size_t k = 0; k < count; ++k) {
        const float l = bounds[size_t(i)][k];
        const float r = bounds[size_t(i) + 1][k];
        const float c = (l + r) / 2.0f;
        // A lane from 0 to 3 has its centre at 1.5 and rail centres at 0.7825 and 2.2175. Where
        // the lane is too narrow the rail shrinks to zero width instead of being skipped, as the
        // strip needs values at all samples.
        if (r - l > kTramMinWidth) {
          left[k] = c + kTramGauge * z - kRailHalfWidth;
          right[k] = c + kTramGauge * z + kRailHalfWidth;
        } else {
          left[k] = right[k] = c - kRailHalfWidth;
        }
      }
      surfaceStrip(mesh, samples, left, right, lane.height + kRailLift, kRailTint, 1.0f, false);
    }
  }

  for (const Area& area : network.areas)
    if (area.road == road.id && area.kind == AreaRaisedIsland && area.pts.size() >= 3)
      raisedIsland(mesh, curve, profile, area);

  // The slices were taken at s0 and s1, the positions of the first and last sample, so the faces
  // fit the ends of the strips.
  endFaces(mesh, samples.front(), startSlice, -1.0f, geo.startKind);
  endFaces(mesh, samples.back(), endSlice, 1.0f, geo.endKind);

  buildRoadPaint(mesh, network, road, geo, s0, s1, paintLaneLines);

  // Street lights and trees, road-wide and per lane.
  // A profile that does not vary has its boundaries the same all along.
  std::vector<float> fixedBoundaries;
  if (!profile.varies()) profile.boundariesAt(0.0f, fixedBoundaries);
  // Returns boundary i as a function of s. With a fixed profile it carries a copied number and
  // saves a lookup per model; otherwise it refers to the road's profile and must not outlive it.
  auto boundary = [&profile, &fixedBoundaries](int32_t i) {
    if (!fixedBoundaries.empty()) {
      const float t = fixedBoundaries[size_t(i)];
      return std::function<float(float)>([t](float) { return t; });
    }
    return std::function<float(float)>([&profile, i](float s) { return profile.boundaryAt(i, s); });
  };
  if (road.lightsLeft)
    roadsideModels(mesh, road, curve, s0, s1, boundary(0), -1, RoadsideLights, kLightInset);
  if (road.lightsRight)
    roadsideModels(mesh, road, curve, s0, s1, boundary(n), 1, RoadsideLights, kLightInset);
  if (road.treesLeft)
    roadsideModels(mesh, road, curve, s0, s1, boundary(0), -1, RoadsideTrees, kTreeInset);
  if (road.treesRight)
    roadsideModels(mesh, road, curve, s0, s1, boundary(n), 1, RoadsideTrees, kTreeInset);
  // Lane rows use the lane's own two boundaries, i and i + 1, with the insets pointing into the
  // lane.
  for (int32_t i = 0; i < n; ++i) {
    const ProfileLane& lane = profile.lanes[size_t(i)];
    if (lane.lightsLeft)
      roadsideModels(mesh, road, curve, s0, s1, boundary(i), -1, RoadsideLights, kLightInset);
    if (lane.lightsRight)
      roadsideModels(mesh, road, curve, s0, s1, boundary(i + 1), 1, RoadsideLights, kLightInset);
    if (lane.treesLeft)
      roadsideModels(mesh, road, curve, s0, s1, boundary(i), -1, RoadsideTrees, kTreeInset);
    if (lane.treesRight)
      roadsideModels(mesh, road, curve, s0, s1, boundary(i + 1), 1, RoadsideTrees, kTreeInset);
  }

  // Marks where the road's own surface ends in the solid indices. A step moved across this line
  // changes which triangles the count covers.
  geo.bodyIndexCount = int32_t(mesh.solid.indices.size());

  for (const Barrier& barrier : network.barriers) {
    if (barrier.road != road.id) continue;
    float from = 0.0f;
    float to = 0.0f;
    if (barrierSpan(network, barrier, from, to))
      buildBarrierMesh(mesh, curve, profile, barrier, from, to);
  }
  for (const Sign& sign : network.signs) {
    if (sign.road != road.id) continue;
    // Clamped to the whole curve and not to s0 and s1, so a sign may stand within a setback.
    const float s = std::clamp(sign.s, 0.0f, curve.length);
    const CurveFrame f = curve.frameAt(s);
    const vec3 pos = roadPoint(f, sign.lateral, profile.laneHeightAt(s, sign.lateral));
    // The tangent is flattened so the sign stands upright; the small term keeps a vertical tangent
    // from normalising a zero vector.
    vec3 facing = glm::normalize(vec3(f.tangent.x + 1e-6f, 0.0f, f.tangent.z));
    if (sign.facing >= 1) facing = -facing;
    buildSignMesh(sign.kind, sign.value, pos, facing, mesh);
  }
  piers(mesh, network, road, curve);
  for (const Tunnel& tunnel : network.tunnels)
    if (tunnel.road == road.id) buildTunnelPieces(mesh, network, tunnel, road, curve);
}

}  // namespace tarvane
