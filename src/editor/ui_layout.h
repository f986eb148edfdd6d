#pragma once

#include <string>

namespace tarvane {

// The interface's process-wide layout record: the theme flag, the scale and
// the sizes of the frame's fixed areas, in pixels (unscaled until the first
// setLayoutScale).
struct UiLayout {
  std::string lastOverflow;  // the last message checkOverflow printed
  bool dark = true;
  float scale = 1.0f;
  float toolbarHeight = 46.0f;
  float statusBarHeight = 28.0f;
  float sidePanelWidth = 360.0f;
  float toolRailWidth = 52.0f;
};

UiLayout& uiLayout();

// The interface scale: the interface size setting times the display's
// content scale.
float interfaceScale();
void setInterfaceScale(float s);
// Scales the four metrics from their sizes at scale 1.
void setLayoutScale(float s);
float toolbarHeight();
float statusBarHeight();
float sidePanelWidth();
float toolRailWidth();

}  // namespace tarvane
