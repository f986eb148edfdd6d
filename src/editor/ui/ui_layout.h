#pragma once

#include <string>

namespace tarvane {

// The interface's process-wide layout record: the theme flag, the scale and
// the unscaled sizes of the frame's fixed areas, in pixels.
struct UiLayout {
  std::string lastOverflow;
  bool dark = true;
  float scale = 1.0f;
  float toolbarHeight = 46.0f;
  float statusBarHeight = 28.0f;
  float sidePanelWidth = 360.0f;
  float toolRailWidth = 52.0f;
};

UiLayout& uiLayout();

}  // namespace tarvane
