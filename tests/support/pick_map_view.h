#pragma once

// A windowless Editor put on the pick map: its network and built geometry,
// looking at it from the map's fixed camera over its viewport.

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

}  // namespace tarvane
