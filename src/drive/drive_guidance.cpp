/*
 * Turns lanes and junction curves into coloured ribbons in a line mesh. The strip builders take
 * centre points from the lane graph, lift them off the road and add them to a list; the ribbon
 * functions then widen each strip into a fill band between two edge bands. Strips of fewer than
 * two points are dropped on adding and skipped again on drawing.
 */
#include "drive/drive_guidance.h"

#include <algorithm>
#include <cmath>

namespace tarvane {

namespace {

constexpr float kGuideLift = 0.06f;
constexpr float kGuideStep = 2.0f;
constexpr float kWayHalfWidth = 1.45f;
constexpr float kEdgeWidth = 0.16f;

}  // namespace

GuidancePalette guidancePalette(bool linework, bool semantic, bool darkLinework) {
  GuidancePalette p;
  // Semantic takes precedence: with it on, the default colours stay unchanged even when linework
  // is set.
  if (linework && !semantic && !darkLinework) {
    p.lane = {glm::vec4(0.2f, 0.5f, 1.0f, 0.22f), glm::vec4(0.1f, 0.4f, 0.95f, 1.0f)};
    p.route = {glm::vec4(0.1f, 0.42f, 1.0f, 0.34f), glm::vec4(0.05f, 0.32f, 0.9f, 1.0f)};
    p.other = {glm::vec4(0.1f, 0.12f, 0.16f, 0.1f), glm::vec4(0.25f, 0.28f, 0.34f, 0.85f)};
    p.warning = {glm::vec4(0.9f, 0.12f, 0.08f, 0.26f), glm::vec4(0.85f, 0.1f, 0.06f, 1.0f)};
    return p;
  }
  p.lane = {glm::vec4(0.35f, 0.65f, 1.0f, 0.42f), glm::vec4(0.7f, 0.85f, 1.0f, 1.0f)};
  p.route = {glm::vec4(0.2f, 0.55f, 1.0f, 0.52f), glm::vec4(0.55f, 0.8f, 1.0f, 1.0f)};
  p.other = {glm::vec4(1.0f, 1.0f, 1.0f, 0.16f), glm::vec4(1.0f, 1.0f, 1.0f, 0.7f)};
  p.warning = {glm::vec4(1.0f, 0.22f, 0.18f, 0.48f), glm::vec4(1.0f, 0.45f, 0.38f, 1.0f)};
  if (linework && !semantic) {
    p.lane.fill.a = 0.3f;
    p.route.fill.a = 0.4f;
    p.warning.fill.a = 0.4f;
  }
  return p;
}

void addGuidanceStrip(std::vector<GuidanceStrip>& list, std::vector<vec3> points,
                      std::vector<float> halfWidths, glm::vec4 fill, glm::vec4 edge) {
  if (points.size() < 2) return;
  list.push_back(GuidanceStrip{std::move(points), std::move(halfWidths), fill, edge});
}

void addLaneStrip(std::vector<GuidanceStrip>& list, const LaneGraph& graph, const LaneState& lane,
                  float s0, float s1, glm::vec4 fill, glm::vec4 edge) {
  std::vector<vec3> points = graph.lanePoints(lane.road, lane.lane, s0, s1, kGuideStep, kGuideLift);
  const size_t n = points.size();
  std::vector<float> widths(n);
  for (size_t i = 0; i < n; ++i) {
    // Takes the points as evenly spread from s0 to s1, in either direction, to find the width at
    // each. A 3.5 m lane gives 1.75 - 0.15 = 1.6.
    const float s = n < 2 ? s0 : s0 + float(i) * (s1 - s0) / float(n - 1);
    widths[i] = std::max(0.4f, graph.laneWidth(lane.road, lane.lane, s) * 0.5f - 0.15f);
  }
  addGuidanceStrip(list, std::move(points), std::move(widths), fill, edge);
}

void addJunctionWayStrip(std::vector<GuidanceStrip>& list, const LaneGraph& graph,
                         const LaneStep& step, float length, glm::vec4 fill, glm::vec4 edge) {
  std::vector<vec3> points;
  for (const vec3& p : step.curve) points.push_back(p + vec3(0.0f, kGuideLift, 0.0f));
  float s0 = 0.0f, s1 = 0.0f;
  if (graph.drivableRange(step.road, s0, s1)) {
    // A lane followed backwards is entered at its high end: range 0 to 100, dir -1 and length 30
    // run from 100 to 70. The clamp stops the strip at the lane's end.
    const float entry = step.dir <= 0 ? s1 : s0;
    const float end = std::clamp(entry + float(step.dir) * length, s0, s1);
    for (const vec3& p : graph.lanePoints(step.road, step.lane, entry, end, kGuideStep, kGuideLift))
      points.push_back(p);
  }
  addGuidanceStrip(list, std::move(points), {kWayHalfWidth}, fill, edge);
}

void appendRibbonBand(LineMesh& mesh, const GuidanceStrip& strip, float from, float to,
                      glm::vec4 colour) {
  const size_t n = strip.points.size();
  if (n < 2 || strip.halfWidths.empty()) return;
  for (size_t i = 0; i < n; ++i) {
    // Both neighbours give the direction, so the cross-section at a bend faces between its two
    // segments; an end point uses itself and its one neighbour.
    const vec3 a = strip.points[i == 0 ? 0 : i - 1];
    const vec3 b = strip.points[std::min(i + 1, n - 1)];
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    // The unit vector to the right of the strip's direction: heading -z gives +x. Where the
    // neighbours coincide in plan there is no direction, and +z stands in.
    const vec3 u = len < 1e-4f ? vec3(0.0f, 0.0f, 1.0f) : vec3(-dz, 0.0f, dx) / len;
    const float w = strip.halfWidths[std::min(i, strip.halfWidths.size() - 1)];
    const uint32_t v = uint32_t(mesh.positions.size());
    mesh.positions.push_back(strip.points[i] + u * (w * from));
    mesh.positions.push_back(strip.points[i] + u * (w * to));
    mesh.colours.push_back(colour);
    mesh.colours.push_back(colour);
    // The first cross-section has nothing behind it; a later one joins the previous pair, v - 2
    // and v - 1, to its own v and v + 1.
    if (i == 0) continue;
    mesh.indices.insert(mesh.indices.end(), {v - 2, v - 1, v + 1, v - 2, v + 1, v});
  }
}

void appendGuidanceRibbons(LineMesh& mesh, const std::vector<GuidanceStrip>& strips) {
  for (const GuidanceStrip& strip : strips) {
    if (strip.points.size() < 2 || strip.halfWidths.empty()) continue;
    // The edge as a fraction of the first half width: 1.6 m gives 0.1, so the fill spans -0.9 to
    // 0.9. The floor of 0.3 keeps the fraction below 0.54, so the fill can't turn inside out.
    const float e = kEdgeWidth / std::max(strip.halfWidths.front(), 0.3f);
    appendRibbonBand(mesh, strip, e - 1.0f, 1.0f - e, strip.fill);
    appendRibbonBand(mesh, strip, -1.0f, e - 1.0f, strip.edge);
    appendRibbonBand(mesh, strip, 1.0f - e, 1.0f, strip.edge);
  }
}

}  // namespace tarvane
