#pragma once

#include <cstdint>
#include <string>

namespace tarvane {

// One tool's row, in Tool order: the icon (a drawIcon kind), the name shown
// by the rail and the command list, and the rail's description.
struct ToolInfo {
  int32_t icon;
  const char* name;
  const char* description;
};

inline constexpr int32_t kToolCount = 13;

// The rows take any number: it is clamped to the thirteen tools first.
const ToolInfo& toolInfo(int32_t tool);
// The rail's picture of the tool (a drawPictogram kind).
int32_t toolPictogram(int32_t tool);
// The key that selects the tool ("1" .. "0"); "" for the tools without one.
const char* toolHotKeyLabel(int32_t tool);
// The tool panel's title ("Props" for the Prop tool).
const char* toolPanelTitle(int32_t tool);
// The rail button's tooltip: name, hot key when there is one, description.
std::string toolRailTooltip(int32_t tool);

// The length in metres a decal takes when its kind is picked; 5 for an
// unknown kind.
float decalPickLength(int32_t kind);

}  // namespace tarvane
