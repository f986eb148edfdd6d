#pragma once

// The Scenarios panel's Editor fixture: a straight divided road of 500 m
// along +x from the origin (lanes: 0 sidewalk, 1 and 2 westbound, 3 median,
// 4 and 5 eastbound, 6 sidewalk), its geometry built without uploads.

#include <cstdint>
#include <utility>

#include "editor/editor.h"
#include "model/lane_presets.h"
#include "scenario/scenario_templates.h"

namespace tarvane {

inline uint32_t fillScenarioStraightRoad(Editor& editor) {
  Profile avenue;
  for (const Profile& p : builtinLanePresets())
    if (p.name == "Avenue 4-lane divided") avenue = p;
  Network& net = editor.network;
  const uint32_t road =
      net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(500.0f, 0.0f, 0.0f)), avenue);
  editor.geoCache.gpuUpload = false;
  editor.geoCache.allDirty = true;
  editor.geoCache.update(editor.network);
  return road;
}

// Adds the named template's scenario as it is built on this map's first
// road; false where the template is missing or does not fit.
inline bool addTemplateScenario(Editor& editor, const char* id) {
  int32_t index = 0;
  Scenario s;
  if (!findScenarioTemplate(id, index) ||
      !buildScenario(index, editor.network, editor.geoCache, 0, -1, 0.0f, s))
    return false;
  editor.network.scenarios.push_back(std::move(s));
  return true;
}

}  // namespace tarvane
