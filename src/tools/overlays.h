#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "tools/item_ref.h"
#include "tools/picking.h"

namespace tarvane {

// A colour of the viewport overlays, 8 bits a channel.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

inline constexpr Rgba kOverlayWhite{255, 255, 255, 255};
inline constexpr Rgba kOverlayInk{12, 12, 14, 255};       // emphasised fills, gizmo ink
inline constexpr Rgba kOverlayUnderlay{12, 12, 14, 220};  // under handle bars
inline constexpr Rgba kMarkerOutline{20, 20, 20, 255};
inline constexpr Rgba kHoverGrey{185, 188, 194, 255};
inline constexpr Rgba kDeleteRed{255, 80, 70, 255};
inline constexpr Rgba kTargetGreen{120, 255, 140, 255};
inline constexpr Rgba kDeadEndFill{255, 230, 120, 235};
inline constexpr Rgba kPlainNodeFill{245, 245, 245, 235};
inline constexpr Rgba kJunctionFill{170, 150, 255, 240};
inline constexpr Rgba kPlumbLine{255, 255, 255, 90};

// Below this many pixels per 10 m a node that does not matter to the
// selection draws no marker.
inline constexpr float kDeclutterPixels = 14.0f;

enum NodeMarkerShape : int32_t {
  MarkerCircle,
  MarkerSquare,
  MarkerBar,   // the node's handle bar across its road
  MarkerNone,  // the gizmo stands on the node's bar: only the plumb line
};

// One line of a handle bar, drawn in order.
struct BarStroke {
  Rgba colour;
  float width = 0.0f;
};

// What the viewport draws for one node, in pixels.
struct NodeMarker {
  uint32_t node = 0;
  vec2 pixel{0.0f};
  int32_t degree = 0;
  bool selected = false;
  bool hovered = false;
  bool target = false;      // the node a dragged node would join on release
  bool emphasised = false;  // selected, or in the point selection
  NodeMarkerShape shape = MarkerCircle;
  float radius = 0.0f;
  Rgba fill;
  Rgba outline;
  float thickness = 0.0f;
  bool roundabout = false;  // a square with an inner circle
  bool plumb = false;       // a line down to the ground at height 0
  vec2 foot{0.0f};
  vec2 barA{0.0f}, barB{0.0f};
  std::array<BarStroke, 3> bar{};
  int32_t barStrokes = 0;
};

// The hover, drag and tool state the node markers read beside a PickScene.
struct NodeMarkerState {
  ItemRef hover;
  uint32_t mergeTarget = 0;  // while an item drag runs, else 0
  bool deleteTool = false;
  bool gizmoShown = false;  // the move gizmo stands on the primary selection
};

// Radius, colours and outline of a node marker from its degree and its
// state; shape and bar are left to nodeMarkers.
void styleNodeMarker(NodeMarker& marker, bool deleteTool);
// The handle bar's strokes for a node drawn as its bar.
void styleNodeBar(NodeMarker& marker, bool deleteTool);
// The point 10 m from a node along the screen's horizontal: +x in the top
// view, else across the camera's yaw.
vec3 declutterProbe(vec3 node, const Camera& camera, bool topView);
// A node off the ground by more than 5 cm gets a plumb line.
bool needsPlumbLine(float height);
// The markers of every node of the map in order, leaving out the
// provisional end of a running draw, nodes that do not project and plain
// nodes too small on screen.
std::vector<NodeMarker> nodeMarkers(const PickScene& scene, const NodeMarkerState& state);

// Colours of the move handle and the raise knob.
struct GizmoColours {
  Rgba fill;
  Rgba ink;  // outline, cross and arrowheads
};
GizmoColours gizmoColours(bool hovered);

// Outline colour of a hovered or selected decal or sign.
Rgba itemOutlineColour(bool primary, bool deleteTool);
// A decal's corners on its surface, raised 2 cm, in order round it; false
// when the decal has no pose.
bool decalOutline(const Network& network, const GeoCache& cache, const Decal& decal,
                  std::array<vec3, 4>& corners);
// Half the side of a sign's square from the pixels of its points 1.6 m and
// 2.7 m above its foot.
float signOutlineHalfSize(vec2 low, vec2 high);

// The road drawing cursor's read-out "length  heading  height" while a draw
// runs from an existing node: the length is the provisional road's, or the
// plan distance when it has no geometry; the heading is measured from +x
// towards -z. Empty otherwise.
std::string drawReadout(const Network& network, const GeoCache& cache, bool drawing,
                        uint32_t drawFrom, uint32_t drawRoad, const std::vector<vec3>& drawPoints,
                        vec3 cursor);
// "h 1.5" beside the idle cursor when drawn points are raised; empty while
// a draw runs or at height 0.
std::string drawHeightLabel(bool drawing, float drawHeight);

}  // namespace tarvane
