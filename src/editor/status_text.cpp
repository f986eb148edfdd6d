/*
 * Builds the short texts of the status bar, the toolbar and the validation button from plain
 * values. The functions work from their arguments alone and keep no state, so they can be called
 * in any order and tested without an Editor. statusHint picks among string literals, so its result
 * needs no freeing and stays valid for the whole run. The functions that format numbers write into
 * a small local buffer with snprintf, which cuts at the buffer's size, and hand back a std::string
 * copy.
 */
#include "editor/status_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/editor.h"
#include "editor/ui_text.h"

namespace tarvane {

// The tests run from the widest state to the narrowest: project and view mode win over the held
// space bar, and that wins over the tool. A tool's own flags are therefore read only in the
// remaining mode with the space bar up.
const char* statusHint(const HintState& s) {
  if (s.mode == ModeProject)
    return "PROJECT  drag maps to arrange | R: turn | drag/click empty space: new map, Enter: "
           "create, Esc: discard | double-click: edit | wheel zoom | RMB/WASD pan | P: back";
  if (s.mode == ModeView)
    return "VIEW  LMB orbit | RMB/MMB pan | wheel zoom | WASD move | Q/E rotate | click selects "
           "| Tab: edit";
  if (s.spaceHeld) return "Space held: LMB orbit, RMB pan";
  switch (s.tool) {
    case ToolSelect:
      return shortcutLabel(
          "SELECT  Cmd+click: add point | Shift+click: range | drag empty: box select | drag "
          "point(s): move (Alt height) | drag road: bend | RMB: menu");
    case ToolRoads:
      // Decals and signs are tested before drawing, so a draw flag that is still set does not
      // replace their hints.
      if (s.roadsMode == RoadsDecals)
        return "ROADS / DECALS  click road to paint | R: rotate 90 (Shift 15) | Alt: no lane snap "
               "| drag existing decal to move";
      if (s.roadsMode == RoadsSigns)
        return "ROADS / SIGNS  click beside a road to place (faces the traffic on that side) | R: "
               "face the other way | drag a sign to move it";
      if (s.drawing)
        return "DRAW  click: place point | Shift+click: curve point | Backspace: remove curve "
               "point | RMB/Enter/Esc: finish";
      return "DRAW  click on ground, a node or a road to start";
    case ToolLanes:
      return "";
    case ToolPiers:
      if (s.pierFill) return "PIERS  click a road: fill its elevated parts | click a pier: select";
      return "PIERS  click a road: place a pier | click a pier: select";
    case ToolBarriers:
      if (s.spanPending) return "BARRIERS  click where it ends | Esc: cancel";
      return "BARRIERS  click a road: place (type and place from the panel) | click a barrier: "
             "select, drag its ends";
    case ToolTunnels:
      if (s.spanPending) return "TUNNELS  click where it ends | Esc: cancel";
      return "TUNNELS  click the start on a road, then the end | select one to drag its ends";
    case ToolTraffic:
      if (s.routesMode)
        return "ROUTES  click a lane: a waypoint (after the selected one) | click a waypoint: "
               "select it | the route joins them by the legal way";
      return "TRAFFIC  click a node | lane arrow: turn the lane round | movement: lane may / may "
             "not turn (Alt: whole road)";
    case ToolScenarios:
      if (s.egoArmed) return "SCENARIOS  click the lane the ego starts on | Esc: cancel";
      return "SCENARIOS  drag an actor along / across lanes | drag a ring: trigger distance | "
             "Shift+wheel on an actor: speed";
    case ToolProp:
      return "PROP  drag a prop to move it (Alt: height)";
    case ToolTerrain:
      if (s.terrainTarget == 1)
        return "TERRAIN area  drag: draw area | click inside: apply (Shift: invert) | click "
               "outside: clear";
      if (s.terrainTarget == 2)
        return "TERRAIN road  click road: raise ground | Shift: lower | Alt: conform to road";
      return "TERRAIN brush  hold LMB to sculpt | Shift: invert raise/lower | RMB-drag orbit";
    case ToolWater:
      // Each branch of this inner switch returns. A break here would leave only the inner switch
      // and run on into the Foliage hint below.
      switch (s.waterMode) {
        case 1:
          return "WATER brush  hold LMB to paint (and carve) water | Shift: erase | Alt+click: "
                 "sample level";
        case 2:
          return "WATER area  drag a rectangle/lasso to create a pond | Shift+drag: remove water";
        case 3:
          return "WATER river  click points along the course | Enter/double-click/RMB: carve | "
                 "Backspace: undo point";
        // Takes fill mode 0 and also any unknown number. fillPreview matters only here; the other
        // water modes ignore it.
        default:
          if (s.fillPreview)
            return "WATER fill  move mouse up/down: level (Shift fine, snaps to nearby water / "
                   "rim) | click or Enter: fill | Esc: cancel";
          return "WATER fill  click inside a basin, then set the level with the mouse";
      }
    case ToolFoliage:
      return "FOLIAGE  hold LMB to scatter the foliage set | Shift: erase | avoids roads & water";
    case ToolDelete:
      return "DELETE  click on node, road, curve point, decal, sign or prop";
    default:
      return "";
  }
}

// One text wins and the others are dropped, not joined: a running message hides the read-out, and
// a read-out hides the frame rate. An empty message with time left still wins and leaves the place
// blank.
std::string statusRightText(const std::string& statusText, float statusSeconds,
                            const std::string& readout, float fps, const GeoCacheStats& rebuild) {
  std::string text;
  if (statusSeconds > 0.0f) {
    text = statusText;
  } else if (!readout.empty()) {
    text = readout;
  } else {
    // For example 59.7 fps and a rebuild of 1.234 ms over 2 roads and 3 junctions read "60 fps |
    // rebuild 1.23 ms (2 roads, 3 junctions)".
    char buf[256];
    std::snprintf(buf, sizeof buf, "%.0f fps | rebuild %.2f ms (%d roads, %d junctions)", fps,
                  rebuild.ms, rebuild.roads, rebuild.junctions);
    text = buf;
  }
  // The limit counts bytes, not letters. It matters for the message and the read-out, which come
  // in at any length; the formatted line is already held to 255 by its buffer.
  if (text.size() > 255) text.resize(255);
  return text;
}

// Errors hide warnings: 2 errors and 5 warnings read "2 errors". With neither, the label keeps its
// default icon and stays uncoloured, so rgb has no meaning then.
ValidationLabel validationLabel(int32_t errors, int32_t warnings) {
  ValidationLabel label;
  char buf[64];
  if (errors > 0) {
    std::snprintf(buf, sizeof buf, "%d error%s", errors, errors == 1 ? "" : "s");
    label.icon = 6;
    label.coloured = true;
    label.rgb[0] = 255, label.rgb[1] = 102, label.rgb[2] = 92;
  } else if (warnings > 0) {
    std::snprintf(buf, sizeof buf, "%d warning%s", warnings, warnings == 1 ? "" : "s");
    // The icon keeps its default here, so only the text and the colour set warnings apart from a
    // valid map.
    label.coloured = true;
    label.rgb[0] = 255, label.rgb[1] = 189, label.rgb[2] = 64;
  } else {
    std::snprintf(buf, sizeof buf, "Valid");
  }
  label.text = buf;
  return label;
}

std::string toolbarLevelText(float level, float topLevel) {
  // Written as a negated "less than" so that a NaN on either side also gives "all", as does a
  // level equal to the top one.
  if (!(level < topLevel)) return "all";
  char buf[32];
  // Rounds to whole metres: 2.7 reads "3 m" here but "2 m" in statusLevelText.
  std::snprintf(buf, sizeof buf, "%.0f m", level);
  return buf;
}

std::string statusLevelText(float level, float topLevel) {
  // This test must stay ahead of the conversion below: it also turns NaN away, which the clamp
  // would let through. The clamp then keeps huge levels inside the range of long long, since
  // converting a float beyond it is undefined.
  if (!(level < topLevel)) return "all";
  // Cut towards zero; through an integer so that -0.5 reads "0 m", not "-0 m".
  const long long metres = static_cast<long long>(std::clamp(level, -1e15f, 1e15f));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld m", metres);
  return buf;
}

// Only the lower end is limited: 0 or -3 becomes 0.1, while 500 stays as typed.
float editedGridSize(float size) { return std::max(size, 0.1f); }

std::string hemisphereText(double degrees, bool latitude) {
  // The sign moves into the letter, and zero counts as north or east. For example -33.5 as a
  // latitude reads "33.500000° S".
  const char letter = latitude ? (degrees >= 0.0 ? 'N' : 'S') : (degrees >= 0.0 ? 'E' : 'W');
  char buf[48];
  // The two escaped bytes are the degree sign in UTF-8, independent of the source file's encoding.
  // The space after them also ends the second escape; a hex digit there would be read as part of
  // it.
  std::snprintf(buf, sizeof buf, "%.6f\xC2\xB0 %c", std::fabs(degrees), letter);
  return buf;
}

}  // namespace tarvane
