#pragma once

// A windowless Editor put on the pick map: its network and built geometry,
// looking at it from the map's fixed camera over its viewport.

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "support/pick_map.h"

namespace tarvane {

inline void viewPickMap(Editor& editor, const PickMap& map) {
  editor.network = map.net;
  editor.geoCache.gpuUpload = false;
  editor.geoCache.update(editor.network);
  editor.camera = map.camera;
  editor.viewportSize = map.viewport;
}

// A windowless Editor on the pick map (with or without its hill), props
// picked by their boxes, and the screen point of a world point. view() puts
// the map in the Editor again.
struct PickMapEditor {
  Editor editor{nullptr};
  PickMap map;

  explicit PickMapEditor(bool hill) : map(hill) {}
  void view() {
    viewPickMap(editor, map);
    editor.propBounds = boxBounds;
  }
  vec2 px(vec3 p) const {
    vec2 out(0.0f);
    EXPECT_TRUE(editor.worldToScreen(p, out));
    return out;
  }
};

}  // namespace tarvane
