/*
 * Holds the text of the controls reference as constant tables and hands them out through one
 * function. Each table of rows becomes a section in kSections, which pairs it with a title and
 * takes its length from the array itself, so a new row needs no count changed. A new table shows
 * up only once kSections lists it, and the order there is the order the caller gets. The rows are
 * plain text: they bind no keys, so a changed key or tool has to be changed here as well.
 */
#include "editor/controls_help.h"

#include <iterator>

namespace tarvane {

namespace {

// Rows with two values leave shortcut at its default, false, so their key text is not marked for
// shortcutLabel.
constexpr ControlsRow kModes[] = {
    {"Tab", "Toggle View / Edit mode"},
    {"Space (hold)", "Temporary view controls while editing"},
};

// The View and Edit prefixes matter because the right button differs between the modes: dragging
// it pans in View and orbits in Edit, while the middle button pans in both.
constexpr ControlsRow kCamera[] = {
    {"View: LMB drag", "Orbit"},
    {"View: RMB / MMB drag", "Pan"},
    {"Edit: RMB drag", "Orbit (RMB click opens context menu)"},
    {"Edit: MMB drag", "Pan"},
    {"Wheel / trackpad", "Zoom to cursor; horizontal scroll rotates"},
    {"WASD / arrows, Q/E", "Move / rotate camera (Shift = fast)"},
    {"F", "Frame selection (or whole map)"},
};

// The first row lists ten tools in key order, 1 to 9 and then 0: Lanes is third, Piers fourth,
// Terrain ninth and Water tenth. The numbers in the section titles repeat this order, so moving a
// tool means changing both. The tools in brackets have no number key. The two rows whose key text
// starts with "Cmd" set the shortcut flag. Long texts are split into adjacent literals, which join
// with nothing between them, so the space at a break must stand inside one of the quotes.
constexpr ControlsRow kEditing[] = {
    {"1-9, 0",
     "Select, Roads, Lanes, Piers, Barriers, Tunnels, Traffic, Prop, Terrain, Water (Scenarios, "
     "Foliage, Delete: tool rail)"},
    {"Scenarios",
     "Template (situations, test protocols), click the ego's lane; drag actors, rings, points and "
     "path points on the map"},
    {"Scenarios: timeline",
     "Under the viewport: play / scrub, click an event to edit it, drag a timed event to retime "
     "it"},
    {"Scenarios: $ buttons",
     "Make a value a parameter; Parameters and variants runs every combination with pass / fail"},
    {"Scenarios: Drive it",
     "You drive the ego, the scenario plays around you and judges your drive (Esc ends)"},
    {"Picking",
     "Select picks whole objects; Lanes always picks lanes; Infrastructure picks piers / barriers "
     "/ tunnels (a road adds one)"},
    {"Drag node / point", "Move (snaps & merges onto other nodes)"},
    {"Alt + drag", "Change height"},
    {"Drag road", "Bend it (adds a curve point)"},
    {"Camera pan / zoom", "Holds what is under the cursor (on layered roads, the one seen there)"},
    {"Shift / Alt + drag road", "Move whole road / raise whole road"},
    {"Double-click road", "Insert curve point"},
    {"Draw: Shift+click", "Add curve point to the segment"},
    {"Draw: on node/road", "Connects & creates a junction"},
    {"Del / Backspace", "Delete selection"},
    {"Cmd+Z / Cmd+Shift+Z", "Undo / redo", true},
    {"Cmd+S / Cmd+O", "Save / open", true},
    {"G, PgUp/PgDn, H", "Grid snap, draw height, hide UI"},
};

// The part before a colon names the lane tool's mode, since a click means something else in each.
// The Cmd+click row sets the flag because the Cmd is in its key text.
constexpr ControlsRow kLanes[] = {
    {"Select", "Click a lane: its controls in the Inspector; Del removes it"},
    {"Select: Shift / Cmd+click", "Add lanes (on any road) to edit them together", true},
    {"Change: click a lane",
     "The change picked in the panel (lane ends / begins / added / turn pocket), previewed in "
     "green"},
    {"Adjust width: drag an edge",
     "Sets the lane's width at that point; right-click / Alt+click a point removes it"},
    {"Ramps: click a lane",
     "Exit, entrance or lane split at that gore, shaped by the panel's settings"},
    {"Join", "Click a free road end, then the road it joins: its lanes join that road"},
    {"Paint lines: drag a line",
     "Paints that stretch in the panel's style; a click restyles the whole line"},
    {"Areas: click an outline",
     "Painted area or raised island; click the first point or Enter to finish"},
};

// The title carries only the 4 of Piers, but the rows also cover Barriers, Tunnels, Traffic and
// the point handles of Select, so most keys begin with the tool they need. The Cmd in the last row
// is in the description, which the shortcut flag does not cover, so that row leaves it unset.
constexpr ControlsRow kInfrastructure[] = {
    {"Piers: click a road", "Place a pier, or fill the road's elevated parts (panel)"},
    {"Barriers: click a road",
     "The barrier picked in the panel, along the whole road or between two clicks"},
    {"Traffic: click a node",
     "Its directions: an arrow per lane at each road end, a line per movement; conflicts in red"},
    {"Traffic: click an arrow",
     "That lane runs the other way, from the node to the road's nearest point"},
    {"Traffic: click a movement",
     "That lane may / may not make that turn (Alt: allow / ban it for the whole road)"},
    {"Select: point handles",
     "A selected point shows two handles: drag the cross to move it, the arrow above to raise or "
     "lower it"},
    {"Tunnels: click, click", "Start and end of a tunnel on a road; terrain stays out of it"},
    {"Drag an end handle", "Move the selected tunnel's or barrier's end along its road"},
    {"Traffic: click",
     "Intersections / roads (Cmd/Shift adds): turns, directions, signal plan; hover a control to "
     "preview it"},
};

// Keys marked "(driving)" mean something else while editing: G is grid snap there and the
// autopilot here. Esc pauses this drive, whereas the scenario drive described under Editing ends
// with it.
constexpr ControlsRow kDrive[] = {
    {"Traffic > Drive",
     "Drop a car: click a spot, then W/S drive, A/D steer, Space handbrake, Shift boost; E leaves "
     "the car"},
    {"Esc (driving)",
     "Pauses: the driving menu (guidance, assist, navigation, speed limits, lane position, this "
     "drive's report)"},
    {"C / G (driving)",
     "Cruise control at the speed limit / the autopilot (steers along the route or lane); any "
     "driving key takes over"},
    {"Traffic > Routes",
     "Click lanes to place waypoints; the legal route joins them (or shows where it breaks)"},
    {"Routes: Autopilot",
     "Watch it drive (in the car), or Run it now (at once): the limits' verdict, then Highlights "
     "(slow motion at each finding)"},
    {"Highlights", "Space pause, left / right: previous / next finding, R real speed, Esc back"},
    {"Traffic: select roads",
     "Speed limit (by direction) for their traffic lanes; shown on the map as signs"},
};

// Shift lowers the ground in the Road row, while in the water and foliage rows it erases. Export
// is listed here although it is reached from the File menu.
constexpr ControlsRow kTerrain[] = {
    {"Brush: hold LMB", "Raise/lower/flatten/smooth a spot with soft falloff"},
    {"Area: drag", "Draw a rectangle or lasso; click inside to apply"},
    {"Road: click road", "Raise ground (Shift lower, Alt conform); road stays put"},
    {"File > Export", "glTF (.glb/.gltf), OBJ, 16-bit heightmap"},
};

// The "2D:" rows replace what the Camera section says for the same keys: Up and Down change the
// altitude level by 5 m in the top-down view instead of moving the camera.
constexpr ControlsRow kViews[] = {
    {"B", "Toggle the 2D view (top-down)"},
    {"V", "Toggle the look: Rendered (textured, lit) or Linework (fast schematic), in 2D and 3D"},
    {"Shift+V", "Semantic look: flat segmentation class colours"},
    {"2D: Up/Down arrows", "Change the altitude level by 5 m (hides what is above)"},
    {"2D: WASD, wheel", "Pan, zoom"},
    {"P", "Project view: arrange maps, create / open one"},
    {"Road end on the edge", "Binding point; drag/draw onto a neighbour's (cyan) to join"},
};

// Two tools share this table, so the rows name theirs. "(water)" sets this Alt+click apart from
// the one under Lanes, which removes a width point.
constexpr ControlsRow kWater[] = {
    {"Water: Fill", "Click in a basin: fills it up to the level like a lake"},
    {"Water: Brush/Area", "Paint or outline ponds; carves a bed; Shift erases"},
    {"Water: River", "Click a path, Enter to carve a channel with water"},
    {"Alt+click (water)", "Sample the water level from the ground"},
    {"Foliage: hold LMB", "Scatter trees/bushes/rocks; Shift erases"},
};

// The tools' keys in the headers are those of the tool hot keys: Terrain 9,
// Water 0, Foliage none.
constexpr ControlsSection kSections[] = {
    {"Modes", kModes, std::size(kModes)},
    {"Camera", kCamera, std::size(kCamera)},
    {"Editing", kEditing, std::size(kEditing)},
    {"Lanes (3)", kLanes, std::size(kLanes)},
    {"Infrastructure (4)", kInfrastructure, std::size(kInfrastructure)},
    {"Drive", kDrive, std::size(kDrive)},
    {"Terrain (9)", kTerrain, std::size(kTerrain)},
    {"Views & projects", kViews, std::size(kViews)},
    {"Water (0) / Foliage", kWater, std::size(kWater)},
};

}  // namespace

// Overwrites whatever count held. The array is static, so the pointer stays valid for the whole
// run and the caller frees nothing.
const ControlsSection* controlsSections(size_t& count) {
  count = std::size(kSections);
  return kSections;
}

}  // namespace tarvane
