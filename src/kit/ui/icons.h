#pragma once

#include <imgui.h>

#include <cstdint>

namespace tarvane {

// The line icons of drawIcon, 0 to 40.
enum Icon : int32_t {
  IconPlus,
  IconFolder,
  IconHouse,
  IconCurveFrame,
  IconTiles,
  IconGear,
  IconInfo,
  IconMagnifier,
  IconBack,
  IconBin,
  IconClock,
  IconPower,
  IconDie,
  IconPencil,
  IconCopy,
  IconEye,
  IconTick,
  IconPointer,
  IconRoad,
  IconStreetLamp,
  IconMountains,
  IconDrop,
  IconFirTree,
  IconCube,
  IconGrid,
  IconAngle,
  IconUndo,
  IconRedo,
  IconChevronUp,
  IconChevronDown,
  IconSnapGrid,
  IconWrench,
  IconSwap,
  IconNoEntry,
  IconRuler,
  IconHistory,
  IconLayers,
  IconTerminal,
  IconTwoPages,
  IconKey,
  IconPulse,
};
inline constexpr int32_t kIconCount = 41;

// The isometric pictograms of drawPictogram, 0 to 12 (the tool rail's and
// the fix buttons').
enum Pictogram : int32_t {
  PictogramSelect,
  PictogramRoads,
  PictogramProp,
  PictogramTerrain,
  PictogramWater,
  PictogramFoliage,
  PictogramDelete,
  PictogramLanes,
  PictogramPiers,
  PictogramBarriers,
  PictogramTunnels,
  PictogramTraffic,
  PictogramScenarios,
};
inline constexpr int32_t kPictogramCount = 13;

// A line icon centred on centre, size pixels across, strokes of the given
// thickness (which does not grow with the size). Another number draws nothing.
void drawIcon(ImDrawList* list, int icon, ImVec2 centre, float size, ImU32 colour, float thickness);
// An isometric pictogram in colour, with its hidden and secondary lines in
// the same colour at 0.42 of its alpha; strokes never thinner than 1.2 px.
// Another number draws nothing.
void drawPictogram(ImDrawList* list, int kind, ImVec2 centre, float size, const ImVec4& colour);

// The product logo filling the size x size square at topLeft: the logo
// texture when there is one, else white line drawing on black.
void drawLogo(ImDrawList* list, ImVec2 topLeft, float size);
// The interface's logo texture (0: none), loaded once by the start screen
// and never deleted.
uint32_t logoTexture();
void setLogoTexture(uint32_t texture);

}  // namespace tarvane
