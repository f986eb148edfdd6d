#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/finding.h"
#include "model/road_curve.h"
#include "model/types.h"
#include "tools/item_ref.h"

namespace tarvane {

class Network;

// A card attached to a map point for one frame.
struct MapMarker {
  std::string key;  // window id "##callout" + key; the pinned and hovered keys
  vec2 screen{0.0f};
  int32_t severity = 0;  // 0 error, 1 warning, 2 note
  std::string text;
  std::vector<FixAction> actions;
  bool junctionBadge = false;
  bool pinned = false;
  uint32_t node = 0;  // the junction of a badge
  vec2 dir{0.0f};     // where the card stands from the anchor; any length
};

// A clickable marker dot of this frame.
struct MapBadgeHit {
  std::string key;
  float x = 0.0f;
  float y = 0.0f;
};

// The markers, the badge dots and the hover hints. Per document.
struct MarkerState {
  std::vector<MapMarker> mapMarkers;  // emptied once the cards are drawn
  std::vector<MapBadgeHit> badgeHits;
  std::string pinnedMarker;
  std::string hoveredMarker;  // kept 0.3 s after the pointer leaves
  double hoveredMarkerTime = 0.0;
  std::map<std::string, vec2> markerCardPos;  // top-left of each unexpanded card
  uint32_t hoverJunction = 0;
  double hoverJunctionTime = 0.0;
  PickHit foreignHover;  // an item another tool edits, under the pointer
};

// Where a card's window goes and which of its corners sits there.
struct CardPlacement {
  vec2 pos{0.0f};
  vec2 pivot{0.0f};
};
// An expanded card with a remembered corner grows from that corner.
CardPlacement cardPlacement(const MapMarker& marker, bool expanded, const vec2* remembered);

// Anchors more than 50 px outside the display draw no card.
bool markerOnScreen(vec2 anchor, vec2 display);

// The nearest dot below 11 px from the pointer (the first of equals); -1 none.
int32_t badgeHitAt(const std::vector<MapBadgeHit>& hits, vec2 mouse);
// A click on the map: pins the dot's card, unpins it on a second click or a
// click beside every dot. True when a dot took the click.
bool clickBadge(MarkerState& state, vec2 mouse);

// A card that offers the Junction Editor for this junction hides the badge.
bool junctionFixOffered(const std::vector<MapMarker>& markers, uint32_t junction);

// The hovered card's key this frame (empty: none) kept or let go at time now.
void settleHoveredMarker(MarkerState& state, const std::string& hoveredKey, double now);

// The selected junction node, else the junction hovered less than 0.9 s ago.
uint32_t junctionOfInterest(const Network& network, const ItemRef& selected,
                            const MarkerState& state, double now);

// The tool that edits a hovered item, when the active tool does not; -1 when
// there is no hint. Tools are numbered as the rail shows them.
int32_t hoverHintTool(int32_t tool, const PickHit& hit, bool hitIsJunction, bool laneHovered);

// The dashes of a polyline, dash first; the pattern runs on across corners.
// A dash or gap of no length gives none.
std::vector<std::pair<vec2, vec2>> dashSegments(const std::vector<vec2>& points, float dash,
                                                float gap);

// A road's centre points for its outline: every 2 m from the start setback,
// the last at the length less the end setback, raised 0.3 m.
std::vector<vec3> roadOutlinePoints(const RoadCurve& curve, float startSetback, float endSetback);
// 41 points of a circle of the radius in pixels.
std::vector<vec2> outlineCircle(vec2 centre, float radius);

}  // namespace tarvane
