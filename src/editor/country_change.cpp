/*
 * Changes the map's country and keeps what depends on it in step: the current country, the profile
 * for new roads and the stale marks. Existing lanes stay as they are in setCountry, which only
 * raises a prompt when the driving side differs; swapDrivingSide then does the swap as a separate
 * call. Undo and redo go through followCountryAfterHistory, which adds no undo step.
 */
#include "editor/country_change.h"

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "model/country.h"
#include "model/enums.h"
#include "model/lane_presets.h"

namespace tarvane {

std::string countryStatus(const std::string& code) {
  return "Country: " + findCountry(code).name + " (new roads follow it)";
}

const char* drivingSideLine(const std::string& code) {
  return findCountry(code).drivesLeft ? "This country drives on the left."
                                      : "This country drives on the right.";
}

Profile countryDrawProfile(const std::string& code) {
  const std::vector<Profile> presets = builtinLanePresets();
  // front() on an empty list is undefined, hence the plain Profile.
  return adaptProfileToCountry(presets.empty() ? Profile{} : presets.front(), findCountry(code));
}

// Records one undo step unless the code is the map's already.
void Editor::setCountry(const std::string& code) {
  if (code == network.country) return;
  // Read before network.country is overwritten, or both sides would be equal and the prompt would
  // never open.
  const bool wasLeft = findCountry(network.country).drivesLeft;
  const bool nowLeft = findCountry(code).drivesLeft;
  // One step for the change and a later swap of the lanes from the popup.
  pushUndo();
  network.country = code;
  setCurrentCountry(code);
  drawProfile() = countryDrawProfile(code);
  dirty = true;
  validationStale = true;
  flowStale = true;
  // Roundabouts circulate with the driving side.
  for (const Node& node : network.nodes)
    if (node.control == ControlRoundabout) markNodeDirty(node.id);
  // Without roads there are no lanes to swap.
  if (wasLeft != nowLeft && !network.roads.empty()) drivingSidePrompt = true;
  setStatus(*this, countryStatus(code), kCountryStatusSeconds);
}

void swapDrivingSide(Editor& editor) {
  editor.network.swapDrivingSide();
  for (const Road& road : editor.network.roads) editor.markRoadDirty(road.id);
  editor.geoCache.allDirty = true;
  editor.geoCache.terrainDirty = true;
  editor.geoCache.decalsDirty = true;
  editor.flowStale = true;
  editor.validationStale = true;
}

void followCountryAfterHistory(Editor& editor, const std::string& before) {
  // before is the country from ahead of the undo or redo; when it is unchanged, the user's draw
  // profile is kept.
  if (editor.network.country == before) return;
  setCurrentCountry(editor.network.country);
  editor.drawProfile() = countryDrawProfile(editor.network.country);
}

}  // namespace tarvane
