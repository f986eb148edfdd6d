// Lanes given to many roads at once, or taken from the road a road continues.
#include <cmath>
#include <string>

#include "editor/editor.h"
#include "editor/inspector.h"
#include "editor/status_selection_modes.h"
#include "model/country.h"

namespace tarvane {

// Edits the lanes, speeds or direction of roads given by id. Each function calls pushUndo() once
// before its first change, so one undo takes back the whole list. The lane and speed edits then
// mark each road they changed dirty, and the document too; an id without a road is passed over.
void Editor::applyLanes(const Profile& profile, const std::vector<uint32_t>& roads) {
  if (roads.empty()) return;
  pushUndo();
  for (uint32_t id : roads) {
    Road* road = network.findRoad(id);
    if (!road) continue;
    Profile copy = profile;
    if (road->profile.lanes.size() == profile.lanes.size()) {
      // Same lanes: the road keeps its own lane changes and painted stretches.
      copy.shape = road->profile.shape;
      copy.spans = road->profile.spans;
    } else {
      copy.shape.clear();
      copy.spans.clear();
    }
    road->profile = std::move(copy);
    markRoadDirty(id);
  }
  dirty = true;
  setStatus(
      *this,
      "Lanes applied to " + std::to_string(roads.size()) + (roads.size() == 1 ? " road" : " roads"),
      3.0f);
}

void setBulkSpeed(Editor& editor, const std::vector<uint32_t>& roads, float shown) {
  editor.pushUndo();
  // Rounding comes before the conversion, so the speed is a whole number in the unit the user
  // sees, not in km/h.
  const float kmh = displayToKmh(std::round(shown));
  for (uint32_t id : roads) {
    Road* road = editor.network.findRoad(id);
    if (!road) continue;
    for (ProfileLane& lane : road->profile.lanes)
      if (lane.isDrivable()) lane.speed = kmh;
    editor.markRoadDirty(id);
  }
  editor.dirty = true;
}

void Editor::matchNeighbourLanes(uint32_t id) {
  Profile profile;
  uint32_t neighbour = 0;
  // The neighbour is looked up before pushUndo(), so a road without one leaves no empty undo step.
  if (!network.findRoad(id) || !network.neighbourProfile(id, profile, &neighbour)) {
    setStatus(*this, "No neighbouring road continues this one", 3.0f);
    return;
  }
  pushUndo();
  network.findRoad(id)->profile = std::move(profile);
  markRoadDirty(id);
  dirty = true;
  setStatus(*this, "Lanes matched to road " + std::to_string(neighbour), 3.0f);
}

void reverseRoads(Editor& editor, const std::vector<uint32_t>& roads) {
  editor.pushUndo();
  for (uint32_t id : roads) editor.reverseRoad(id);
}

}  // namespace tarvane
