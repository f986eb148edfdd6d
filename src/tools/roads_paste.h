#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"
#include "tools/item_ref.h"

namespace tarvane {

class Network;
struct Terrain;

// The roads a copy takes, sorted and each once: the primary selection's road
// (a road or curve point), the Cmd+clicked roads, the roads of the point
// selection and, in the Traffic tool, the traffic roads; only existing ones.
std::vector<uint32_t> roadsToCopy(const Network& network, const ItemRef& selected,
                                  const std::vector<uint32_t>& selectedRoads,
                                  const std::vector<uint32_t>& selectedRoadIds,
                                  const std::vector<uint32_t>& trafficRoads);

// Where a paste lands in plan: the ground under the pointer when it is over
// the map and inside the terrain grid; else 20 m on from the copied place
// when that lies inside the grid; else the camera's target.
vec2 pasteTarget(const Terrain& terrain, bool groundUnderPointer, vec3 ground, vec3 centroid,
                 vec3 cameraTarget);

// The move that puts the clipboard's centroid on the target and its lowest
// node on the ground there.
vec3 pasteOffset(const Terrain& terrain, const Network& clip, vec3 centroid, vec2 target);

// The selection after a paste: every curve point of the new roads in road
// and point order, then their end nodes in ascending id, each once.
std::vector<ItemRef> pastedSelection(const Network& network, const std::vector<uint32_t>& roads);

// "2 roads copied (Ctrl+V pastes, in this map or another)" and
// "1 road pasted: drag the arrows to move them".
std::string copiedStatus(size_t count);
std::string pastedStatus(size_t count);
inline constexpr char kNothingToPaste[] = "Nothing to paste: copy roads first (Cmd+C)";

}  // namespace tarvane
