/*
 * Supplies the decisions around copying and pasting roads: which roads to take, where the copy
 * lands, what is selected afterwards and the status text. The functions keep no state and change
 * neither network; pasteTarget's result is the target pasteOffset expects.
 */
#include "tools/roads_paste.h"

#include <algorithm>
#include <limits>

#include "model/network.h"

namespace tarvane {

std::vector<uint32_t> roadsToCopy(const Network& network, const ItemRef& selected,
                                  const std::vector<uint32_t>& selectedRoads,
                                  const std::vector<uint32_t>& selectedRoadIds,
                                  const std::vector<uint32_t>& trafficRoads) {
  std::vector<uint32_t> ids;
  const auto take = [&](uint32_t id) {
    if (network.findRoad(id)) ids.push_back(id);
  };
  // A curve point's id is that of its road, so selecting one copies the whole road.
  if (selected.kind == ItemRoad || selected.kind == ItemCurvePoint) take(selected.id);
  for (const uint32_t id : selectedRoads) take(id);
  for (const uint32_t id : selectedRoadIds) take(id);
  for (const uint32_t id : trafficRoads) take(id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

vec2 pasteTarget(const Terrain& terrain, bool groundUnderPointer, vec3 ground, vec3 centroid,
                 vec3 cameraTarget) {
  if (groundUnderPointer && terrain.contains(ground.x, ground.z, 0.0f))
    return vec2(ground.x, ground.z);
  // The 20 m shift on both axes keeps the copy from lying exactly on the original.
  if (terrain.contains(centroid.x, centroid.z, 0.0f))
    return vec2(centroid.x + 20.0f, centroid.z + 20.0f);
  return vec2(cameraTarget.x, cameraTarget.z);
}

// Sets the lowest node on the ground at the target and keeps height differences: nodes at 12 and
// 15 over ground at 40 move up 28, to 40 and 43.
vec3 pasteOffset(const Terrain& terrain, const Network& clip, vec3 centroid, vec2 target) {
  float lowest = std::numeric_limits<float>::max();
  for (const Node& node : clip.nodes) lowest = std::min(lowest, node.pos.y);
  // Without nodes, lowest would still be the largest float and give a huge downward shift.
  if (clip.nodes.empty()) lowest = 0.0f;
  return vec3(target.x - centroid.x, terrain.heightAt(target.x, target.y) - lowest,
              target.y - centroid.z);
}

std::vector<ItemRef> pastedSelection(const Network& network, const std::vector<uint32_t>& roads) {
  std::vector<ItemRef> items;
  std::vector<uint32_t> ends;
  for (const uint32_t id : roads) {
    const Road* road = network.findRoad(id);
    if (!road) continue;
    for (size_t i = 0; i < road->ctrl.size(); ++i)
      items.push_back({ItemCurvePoint, id, int32_t(i)});
    ends.push_back(road->a);
    ends.push_back(road->b);
  }
  // Roads that meet share a node, which is listed once per road until the duplicates go here.
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  for (const uint32_t node : ends)
    if (node != 0) items.push_back({ItemNode, node, -1});
  return items;
}

std::string copiedStatus(size_t count) {
  return std::to_string(count) + (count == 1 ? " road copied" : " roads copied") +
         " (Cmd+V pastes, in this map or another)";
}

std::string pastedStatus(size_t count) {
  return std::to_string(count) + (count == 1 ? " road pasted" : " roads pasted") +
         ": drag the arrows to move them";
}

}  // namespace tarvane
