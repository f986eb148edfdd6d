/*
 * Turns the map, the camera and the pointer's state into plain values for the viewport overlays:
 * markers, outlines, colours and read-out strings. nodeMarkers is the main path: it projects each
 * node, drops the crowded ones, sets the flags and then has the style functions read them, so
 * degree and flags must be set before styling. The other functions stand alone and keep no state
 * between calls.
 */
#include "tools/overlays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "model/enums.h"
#include "tools/item_pose.h"

namespace tarvane {

void styleNodeMarker(NodeMarker& m, bool deleteTool) {
  // Size follows degree, then state adds 2 pixels once however many flags are set: a hovered
  // junction gets 7 + 2 = 9.
  m.radius = m.degree == 2 ? 5.0f : m.degree <= 1 ? 6.0f : 7.0f;
  if (m.selected || m.hovered || m.target) m.radius += 2.0f;
  const Rgba hoverFill = deleteTool ? kDeleteRed : kHoverGrey;
  m.outline = kMarkerOutline;
  m.thickness = 1.5f;
  // The first matching state decides the fill: target, emphasised, hovered, then degree. A target
  // that is also emphasised stays green and takes only the white outline.
  if (m.target) {
    m.fill = kTargetGreen;
    if (m.emphasised) {
      m.outline = kOverlayWhite;
      m.thickness = 2.0f;
    }
  } else if (m.emphasised) {
    m.fill = kOverlayInk;
    m.outline = kOverlayWhite;
    m.thickness = 2.0f;
  } else if (m.hovered) {
    m.fill = hoverFill;
  } else if (m.degree == 1) {
    m.fill = kDeadEndFill;
  } else if (m.degree == 0 || m.degree == 2) {
    m.fill = kPlainNodeFill;
  } else {
    m.fill = kJunctionFill;
  }
}

void styleNodeBar(NodeMarker& m, bool deleteTool) {
  if (m.emphasised) {
    // Widest first, because each later stroke covers the middle of the one before: 7, 4 and 1.5
    // leave a 1.5 pixel dark rim and 1.25 pixels of white on each side of the ink.
    m.bar = {BarStroke{kOverlayUnderlay, 7.0f}, BarStroke{kOverlayWhite, 4.0f},
             BarStroke{kOverlayInk, 1.5f}};
    m.barStrokes = 3;
  } else if (m.hovered) {
    m.bar = {BarStroke{kOverlayUnderlay, 7.0f},
             BarStroke{deleteTool ? kDeleteRed : kHoverGrey, 4.0f}, BarStroke{}};
    m.barStrokes = 2;
  } else {
    m.bar = {BarStroke{kOverlayUnderlay, 5.5f},
             BarStroke{m.degree == 1 ? kDeadEndFill : kPlainNodeFill, 2.5f}, BarStroke{}};
    m.barStrokes = 2;
  }
}

vec3 declutterProbe(vec3 node, const Camera& camera, bool topView) {
  if (topView) return node + vec3(10.0f, 0.0f, 0.0f);
  return node + vec3(10.0f * std::cos(camera.yaw), 0.0f, -10.0f * std::sin(camera.yaw));
}

bool needsPlumbLine(float height) { return height > 0.05f || height < -0.05f; }

std::vector<NodeMarker> nodeMarkers(const PickScene& scene, const NodeMarkerState& state) {
  std::vector<NodeMarker> out;
  if (!scene.network || !scene.cache) return out;
  const Network& net = *scene.network;
  const auto project = [&scene](vec3 p, vec2& px) {
    return worldToScreen(scene.camera, scene.viewport, p, px);
  };
  for (const Node& node : net.nodes) {
    if (scene.drawing && node.id == scene.drawEndNode) continue;
    NodeMarker m;
    if (!project(node.pos, m.pixel)) continue;
    const ItemRef ref{ItemNode, node.id, -1};
    m.node = node.id;
    m.degree = net.nodeDegree(node.id);
    m.selected = scene.selected == ref;
    m.hovered = state.hover.kind == ItemNode && state.hover.id == node.id;
    m.target = state.mergeTarget != 0 && state.mergeTarget == node.id;
    const bool inSelection =
        scene.selection &&
        std::find(scene.selection->begin(), scene.selection->end(), ref) != scene.selection->end();
    // A node that matters to the user skips this test. For the rest, 10 m covering 12 pixels drops
    // the marker, as 12 is under 14; a probe that does not project keeps it.
    if (!m.selected && !m.hovered && !m.target && !inSelection) {
      vec2 probe;
      if (project(declutterProbe(node.pos, scene.camera, scene.topView), probe) &&
          glm::distance(probe, m.pixel) < kDeclutterPixels)
        continue;
    }
    m.emphasised = m.selected || inSelection;
    styleNodeMarker(m, state.deleteTool);
    m.roundabout = node.control == ControlRoundabout;
    // foot is meaningful only while plumb is true, since the projection runs only for a node off
    // the ground and may fail.
    m.plumb = needsPlumbLine(node.pos.y) && project(vec3(node.pos.x, 0.0f, node.pos.z), m.foot);
    vec3 a, b;
    // A merge target keeps its circle or square even where a bar exists, so the green fill shows.
    // Junctions get no bar from handleBar and end up as squares; a bar with an unprojected end
    // falls back the same way.
    if (!m.target && handleBar(net, *scene.cache, ref, a, b) && project(a, m.barA) &&
        project(b, m.barB)) {
      if (state.gizmoShown && m.selected) {
        m.shape = MarkerNone;
      } else {
        m.shape = MarkerBar;
        styleNodeBar(m, state.deleteTool);
      }
    } else {
      m.shape = m.degree >= 3 ? MarkerSquare : MarkerCircle;
    }
    out.push_back(m);
  }
  return out;
}

GizmoColours gizmoColours(bool hovered) {
  if (hovered) return {kOverlayWhite, kOverlayInk};
  return {Rgba{12, 12, 14, 235}, kOverlayWhite};
}

Rgba itemOutlineColour(bool primary, bool deleteTool) {
  if (primary) return kOverlayInk;
  return deleteTool ? kDeleteRed : kHoverGrey;
}

bool decalOutline(const Network& network, const GeoCache& cache, const Decal& decal,
                  std::array<vec3, 4>& corners) {
  vec3 centre, along, across;
  float acrossSize = 0.0f;
  if (!decalPose(network, cache, decal, centre, along, across, acrossSize)) return false;
  const vec3 l = along * (decal.length * 0.5f);
  const vec3 w = across * (acrossSize * 0.5f);
  const vec3 up(0.0f, 0.02f, 0.0f);
  // One sign changes from each corner to the next, so consecutive corners share an edge and the
  // outline does not cross itself.
  corners = {centre + l + w + up, centre + l - w + up, centre - l - w + up, centre - l + w + up};
  return true;
}

float signOutlineHalfSize(vec2 low, vec2 high) {
  // Points 40 pixels apart give a half side of 24; below about 13 pixels the minimum of 8 takes
  // over and keeps a distant sign's outline visible.
  return std::max(0.6f * std::abs(low.y - high.y), 8.0f);
}

std::string drawReadout(const Network& network, const GeoCache& cache, bool drawing,
                        uint32_t drawFrom, uint32_t drawRoad, const std::vector<vec3>& drawPoints,
                        vec3 cursor) {
  if (!drawing) return {};
  const Node* start = network.findNode(drawFrom);
  if (!start) return {};
  const vec3 base = drawPoints.empty() ? start->pos : drawPoints.back();
  const float dx = cursor.x - base.x;
  // Written as base minus cursor so that a level segment reads 0, not -0.
  const float minusDz = base.z - cursor.z;
  const RoadGeo* geo = cache.findRoad(drawRoad);
  // The length covers the whole provisional road, while the heading below is that of the last leg
  // alone, from the latest drawn point to the cursor.
  const float length = geo && !geo->curve.frames.empty() ? geo->curve.length
                                                         : std::sqrt(dx * dx + minusDz * minusDz);
  const float heading = glm::degrees(std::atan2(minusDz, dx));
  char text[96];
  std::snprintf(text, sizeof text, "%.1f m  %.0f deg  h %.1f", double(length), double(heading),
                double(cursor.y));
  return text;
}

std::string drawHeightLabel(bool drawing, float drawHeight) {
  if (drawing || drawHeight == 0.0f) return {};
  char text[32];
  std::snprintf(text, sizeof text, "h %.1f", double(drawHeight));
  return text;
}

}  // namespace tarvane
