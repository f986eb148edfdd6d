/*
 * Holds the single UiLayout, created on the first uiLayout call, and reads and writes it for the
 * rest of the editor. The scale and the scaled sizes are set separately, so neither setter updates
 * the other's values.
 */
#include "editor/ui_layout.h"

namespace tarvane {

UiLayout& uiLayout() {
  static UiLayout layout;
  return layout;
}

float interfaceScale() { return uiLayout().scale; }

void setInterfaceScale(float s) { uiLayout().scale = s; }

void setLayoutScale(float s) {
  // The sizes are computed from fixed numbers, not from the current ones, so repeated calls do not
  // build up: 1.5 gives a toolbar of 69 however often it is set.
  UiLayout& layout = uiLayout();
  layout.toolbarHeight = 46.0f * s;
  layout.statusBarHeight = 28.0f * s;
  layout.sidePanelWidth = 360.0f * s;
  layout.toolRailWidth = 52.0f * s;
}

float toolbarHeight() { return uiLayout().toolbarHeight; }
float statusBarHeight() { return uiLayout().statusBarHeight; }
float sidePanelWidth() { return uiLayout().sidePanelWidth; }
float toolRailWidth() { return uiLayout().toolRailWidth; }

}  // namespace tarvane
