#pragma once

#include <cstddef>
#include <string>

#include "geometry/geo_cache.h"
#include "model/network.h"

namespace tarvane {

// A roundabout's island keeps 5 m of carriageway to the ring; it is at
// least this big.
inline constexpr float kIslandMin = 1.5f;
inline constexpr float kRingMin = 8.0f;
inline constexpr float kRingMax = 60.0f;
inline constexpr float kRingToIsland = 5.0f;

// The island slider's upper end.
float islandRadiusMax(const Node& node);
// A new ring radius: the island shrinks to fit inside it, never grows.
void setRingRadius(Node& node, float ring);
// The radius the cache built the ring at, else the node's ring radius.
float builtRingRadius(const Node& node, const JunctionMesh* mesh);
// "Carriageway width %.1f m%s".
std::string carriagewayText(const Node& node, const JunctionMesh* mesh);
// "Built at ..." when the ring was built wider than set, else "".
std::string builtAtText(const Node& node, const JunctionMesh* mesh);
// The warning about approach roads too short to reach outside the ring; ""
// for none.
std::string shortApproachText(size_t count);

}  // namespace tarvane
