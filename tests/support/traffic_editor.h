#pragma once

// Junction maps and a windowless Editor over one, seen straight down at 9 px
// a metre, with the pixels of its lane arrows and movements, for the
// Traffic tool's tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "editor/traffic.h"
#include "geometry/junction_topology.h"
#include "model/lane_presets.h"

namespace tarvane {

inline Profile trafficPreset(const std::string& name = "2-lane street") {
  for (const Profile& p : builtinLanePresets())
    if (p.name == name) return p;
  ADD_FAILURE() << "no lane preset " << name;
  return Profile{};
}

// A map and the node the test looks at.
struct CrossroadsMap {
  Network net;
  uint32_t node = 0;
};

// Two roads crossing at the origin, the node's control left unset: west
// (ends there), east (starts), north (ends) and south (starts); roads 6 to 9
// unless the first id is given.
inline CrossroadsMap plainCrossroads(const Profile& profile = trafficPreset(), float arm = 50.0f,
                                     uint32_t firstRoad = 0) {
  CrossroadsMap m;
  m.node = m.net.addNode(vec3(0.0f));
  const uint32_t w = m.net.addNode(vec3(-arm, 0.0f, 0.0f));
  const uint32_t e = m.net.addNode(vec3(arm, 0.0f, 0.0f));
  const uint32_t n = m.net.addNode(vec3(0.0f, 0.0f, -arm));
  const uint32_t s = m.net.addNode(vec3(0.0f, 0.0f, arm));
  if (firstRoad != 0) m.net.nextId = firstRoad;
  m.net.addRoad(w, m.node, profile);
  m.net.addRoad(m.node, e, profile);
  m.net.addRoad(n, m.node, profile);
  m.net.addRoad(m.node, s, profile);
  return m;
}

// East 5 (starts at the node), south 6 (ends there), west 7 (starts).
inline CrossroadsMap teeJunction(const Profile& profile = trafficPreset()) {
  CrossroadsMap m;
  m.node = m.net.addNode(vec3(0.0f));
  const uint32_t e = m.net.addNode(vec3(50.0f, 0.0f, 0.0f));
  const uint32_t s = m.net.addNode(vec3(0.0f, 0.0f, 50.0f));
  const uint32_t w = m.net.addNode(vec3(-50.0f, 0.0f, 0.0f));
  m.net.addRoad(m.node, e, profile);
  m.net.addRoad(s, m.node, profile);
  m.net.addRoad(m.node, w, profile);
  return m;
}

struct TrafficEditor {
  std::unique_ptr<Editor> editor = std::make_unique<Editor>(nullptr);
  uint32_t node = 0;

  explicit TrafficEditor(const CrossroadsMap& map = plainCrossroads()) {
    Editor& e = *editor;
    e.network = map.net;
    e.geoCache.gpuUpload = false;
    e.geoCache.allDirty = true;
    e.geoCache.update(e.network);
    node = map.node;
    e.viewportSize = vec2(1280.0f, 720.0f);
    e.camera.topView = true;
    e.camera.yaw = 0.0f;
    if (const Node* n = e.network.findNode(node)) e.camera.target = n->pos;
    e.camera.orthoHalfHeight = 40.0f;
    e.mode = ModeEdit;
    e.tool = ToolTraffic;
    e.traffic.nodes = {node};
  }

  // Rebuilds what the last edit queued, as the frame's upkeep does.
  void rebuild() { updateGeometry(*editor, false); }

  JunctionArm arm(uint32_t road) const {
    for (const JunctionArm& a : junctionArms(editor->network, editor->geoCache, node))
      if (a.road == road) return a;
    ADD_FAILURE() << "no arm of road " << road;
    return JunctionArm{};
  }
  // A point of the lane's arrow on screen: 0 its first point, 1 its last.
  std::vector<vec2> arrowPath(uint32_t road, int32_t lane) const {
    return editor->projectPoints(editor->laneArrowPath(arm(road), lane));
  }
  vec2 arrowPixel(uint32_t road, int32_t lane, float along = 0.5f) const {
    const std::vector<vec2> px = arrowPath(road, lane);
    EXPECT_EQ(px.size(), 9u);
    if (px.size() != 9) return vec2(-1.0f);
    return px[size_t(along * 8.0f + 0.5f)];
  }
  // The node's movement between the roads of that turn, banned and
  // unassigned ones included; fails the test when there is none.
  LaneConnection movement(uint32_t from, uint32_t to, int32_t fromLane = -1) const {
    for (const LaneConnection& c :
         laneConnections(editor->network, editor->geoCache, node, true, false))
      if (c.fromRoad == from && c.toRoad == to && (fromLane < 0 || c.fromLane == fromLane))
        return c;
    ADD_FAILURE() << "no movement from road " << from << " to road " << to;
    return LaneConnection{};
  }
  // The middle of the movement's curve on screen.
  vec2 movementPixel(const LaneConnection& c) const {
    const std::vector<vec2> px = editor->projectPoints(c.curve);
    EXPECT_GE(px.size(), 2u);
    return px.empty() ? vec2(-1.0f) : px[px.size() / 2];
  }
  // One frame of the Directions mode with the mouse there.
  bool at(vec2 pixel, bool click = false, bool alt = false) {
    editor->mousePos = pixel;
    Editor::DirectionInput in;
    in.leftClicked = click;
    in.alt = alt;
    return directionToolFrame(*editor, in);
  }
};

}  // namespace tarvane
