/*
 * Works out the figures and sentences shown for a roundabout's ring and island. The width and
 * built-at texts both start from builtRingRadius, so they describe the ring as built when a mesh
 * has one and as set otherwise. Only setRingRadius changes the node.
 */
#include "editor/intersection_panel.h"

#include <algorithm>
#include <cstdio>

namespace tarvane {

float islandRadiusMax(const Node& node) { return node.roundaboutRadius - kRingToIsland; }

// With an island of 16 m, a ring of 20 m cuts it to 15 m; widening the ring to 30 m afterwards
// leaves it at 15 m.
void setRingRadius(Node& node, float ring) {
  node.roundaboutRadius = ring;
  node.islandRadius = std::min(node.islandRadius, ring - kRingToIsland);
}

float builtRingRadius(const Node& node, const JunctionMesh* mesh) {
  return mesh && mesh->ringRadius > 0.0f ? mesh->ringRadius : node.roundaboutRadius;
}

std::string carriagewayText(const Node& node, const JunctionMesh* mesh) {
  // A 20 m ring with a 10 m island gives 20 - 10 - 1.5 = 8.5 m, which is over 7.5 and so reads as
  // 2 lanes.
  const float width =
      builtRingRadius(node, mesh) - std::max(node.islandRadius, kIslandMin) - kIslandMin;
  char text[96];
  std::snprintf(text, sizeof text, "Carriageway width %.1f m%s", double(width),
                width > 7.5f ? " (2 lanes)" : "");
  return text;
}

std::string builtAtText(const Node& node, const JunctionMesh* mesh) {
  const float built = builtRingRadius(node, mesh);
  // The 0.05 m margin is half the last digit printed, so a ring set at 20 m and built at 20.04 m
  // gives no text.
  if (!(node.roundaboutRadius + 0.05f < built)) return {};
  char text[96];
  std::snprintf(text, sizeof text, "Built at %.1f m radius to fit its %s.", double(built),
                "approach roads");
  return text;
}

std::string shortApproachText(size_t count) {
  if (count == 0) return {};
  const bool one = count == 1;
  char text[192];
  std::snprintf(text, sizeof text,
                "%zu approach road%s too short to reach outside the ring. Move %s far end "
                "further out, or make the ring smaller.",
                count, one ? " is" : "s are", one ? "its" : "their");
  return text;
}

}  // namespace tarvane
