// The command list: one table row per fixed command, loops for the tools,
// exports and the map's own findings, scenarios and routes.
#include "editor/command_list.h"

#include <iterator>
#include <utility>

#include "editor/editor.h"
#include "editor/infrastructure_tool.h"
#include "editor/menu_state.h"
#include "editor/tool_table.h"
#include "export/export_formats.h"
#include "tools/roads_paste.h"

namespace tarvane {

namespace {

// Builds the editor's commands afresh at each call of Editor::commands(). It first works out what
// the selection offers and which needs are met, then adds the tables and the loops in list order.
// Each entry gets an action and a reason why it can't run, empty when it can. The actions keep the
// editor by address and scenarios and routes by index, so a list is good only while the editor
// lives and those keep their places. Copy, paste and measure go through commandHooks(), whose
// entries may be unset.
constexpr const char* kNeedsMap = "Open a map first";

// What a fixed command needs before it can run.
enum CommandNeed : int32_t {
  NeedNothing,
  NeedMap,        // the common reason: a map open outside the project view
  NeedUndo,       // an undo step
  NeedRedo,       // a redo step
  NeedSelection,  // anything selected
  NeedRoadsToCopy,
  NeedClipboardRoads,
  NeedRoad,      // a road or curve point selected
  NeedJunction,  // a junction to open the Junction Editor on
};

// What the rows' actions work on, taken when the list is built.
struct CommandTarget {
  // In both ids 0 means there is none; commands() tests them against it.
  uint32_t road = 0;
  uint32_t junction = 0;
};

// The action is a plain function pointer, which lets the tables be constexpr. A row's lambda can
// therefore capture nothing and gets all it works on through its two arguments.
struct CommandRow {
  const char* category;
  const char* name;
  const char* shortcut;
  int32_t icon;
  CommandNeed need;
  void (*run)(Editor&, const CommandTarget&);
  // A name that follows the state; null keeps name.
  const char* (*nameNow)(const Editor&) = nullptr;
  // As this is the last field, a row with a picture but a fixed name must write nullptr for
  // nameNow first, as the Routes row does.
  int32_t picture = -1;
};

void save(Editor& e, const CommandTarget&) {
  if (saveAsksForPath(e))
    e.saveAsDialog();
  else
    e.saveMap(e.documentPath);
}

// This only leaves the request in the editor. The path is emptied so that one from an earlier
// request isn't taken for this one.
void shellRequest(Editor& e, int32_t what) {
  e.request = what;
  e.requestPath.clear();
}

// The road is looked up again because it may have gone since the list was built. Testing before
// pushUndo() avoids an undo step that changes nothing.
void reverseSelectedRoad(Editor& e, const CommandTarget& t) {
  if (!e.network.findRoad(t.road)) return;
  e.pushUndo();
  e.reverseRoad(t.road);
}

// A half-drawn road and a pending span belong to the tool being left, so both are dropped before
// the new one is set. The mode becomes ModeEdit even when the command was given in view mode.
void switchTool(Editor& e, int32_t tool) {
  e.cancelRoadDraw();
  e.pendingSpan = PendingSpan{};
  e.tool = tool;
  e.mode = ModeEdit;
}

// These names tell what the command will do, not the present state: in the top view the row reads
// "3D view".
const char* viewName(const Editor& e) { return e.topView ? "3D view" : "2D view"; }
const char* modeName(const Editor& e) { return e.mode == ModeEdit ? "View mode" : "Edit mode"; }
const char* interfaceName(const Editor& e) {
  return e.showInterface ? "Hide the UI" : "Show the UI";
}

// One row per command, in list order; a new command is one more row.
constexpr CommandRow kFileRows[] = {
    {"File", "Save", "Cmd+S", 1, NeedMap, save},
    {"File", "Save as...", "Cmd+Shift+S", 1, NeedMap,
     [](Editor& e, const CommandTarget&) { e.saveAsDialog(); }},
    {"File", "Open map...", "Cmd+O", 1, NeedNothing,
     [](Editor& e, const CommandTarget&) { e.openMapDialog(); }},
    {"File", "New map...", "Cmd+N", 0, NeedNothing,
     [](Editor& e, const CommandTarget&) { shellRequest(e, RequestNewMap); }},
    {"File", "Main menu", "Cmd+W", 2, NeedNothing,
     [](Editor& e, const CommandTarget&) { shellRequest(e, RequestStartScreen); }},
    {"File", "Import OpenStreetMap (.osm) as a new map...", "", 3, NeedNothing,
     [](Editor& e, const CommandTarget&) { e.importDialog(5); }},
    {"File", "Import OpenDRIVE (.xodr) as a new map...", "", 3, NeedNothing,
     [](Editor& e, const CommandTarget&) { e.importDialog(6); }},
    {"File", "Import a heightmap onto this map...", "", 20, NeedMap,
     [](Editor& e, const CommandTarget&) { e.importDialog(7); }},
};

constexpr CommandRow kEditRows[] = {
    {"Edit", "Undo", "Cmd+Z", 26, NeedUndo, [](Editor& e, const CommandTarget&) { e.undo(); }},
    {"Edit", "Redo", "Cmd+Shift+Z", 27, NeedRedo,
     [](Editor& e, const CommandTarget&) { e.redo(); }},
    {"Edit", "History and snapshots", "", 35, NeedMap,
     [](Editor& e, const CommandTarget&) { e.historyOpen = true; }},
    {"Edit", "Delete selection", "Del", 9, NeedSelection,
     [](Editor& e, const CommandTarget&) { e.deleteSelection(); }},
    {"Edit", "Copy selected roads", "Cmd+C", 14, NeedRoadsToCopy,
     [](Editor& e, const CommandTarget&) {
       // Without this hook the command does nothing.
       if (commandHooks().copyRoads) commandHooks().copyRoads(e);
     }},
    {"Edit", "Paste roads", "Cmd+V", 14, NeedClipboardRoads,
     [](Editor& e, const CommandTarget&) {
       if (commandHooks().pasteRoads) commandHooks().pasteRoads(e);
     }},
    {"Road", "Reverse the selected road", "", 32, NeedRoad, reverseSelectedRoad},
    {"Road", "Match the neighbouring road's lanes", "", 18, NeedRoad,
     [](Editor& e, const CommandTarget& t) { e.matchNeighbourLanes(t.road); }},
};

constexpr CommandRow kViewRows[] = {
    {"View", "2D view", "B", 23, NeedMap,
     [](Editor& e, const CommandTarget&) { e.setTopView(!e.topView); }, viewName},
    {"View", "View mode", "Tab", 15, NeedMap,
     [](Editor& e, const CommandTarget&) { e.mode = e.mode == ModeEdit ? ModeView : ModeEdit; },
     modeName},
    {"View", "Linework look", "V", 13, NeedMap,
     [](Editor& e, const CommandTarget&) {
       // Linework always ends the semantic look, while the semantic command leaves linework alone.
       // With both on, this command turns both off.
       e.linework = !e.linework;
       e.semanticLook = false;
     }},
    {"View", "Semantic look", "Shift+V", 36, NeedMap,
     [](Editor& e, const CommandTarget&) { e.semanticLook = !e.semanticLook; }},
    {"View", "Frame selection / all", "F", 7, NeedMap,
     [](Editor& e, const CommandTarget&) { e.frameSelection(); }},
    {"View", "Hide the UI", "H", 15, NeedNothing,
     [](Editor& e, const CommandTarget&) { e.showInterface = !e.showInterface; }, interfaceName},
    {"View", "Traffic overlay (every road)", "", 18, NeedMap,
     [](Editor& e, const CommandTarget&) { e.trafficOverlay = !e.trafficOverlay; }},
    {"View", "Compare with a snapshot or map...", "", 38, NeedMap,
     [](Editor& e, const CommandTarget&) { e.compareOpen = true; }},
    {"Map", "Georeference and underlays...", "", 36, NeedMap,
     [](Editor& e, const CommandTarget&) { e.georeferenceOpen = true; }},
    {"Map", "Map size...", "", 24, NeedMap,
     [](Editor& e, const CommandTarget&) { e.inspector.mapSizeRequest = true; }},
    {"Check", "Validation", "", 16, NeedMap,
     [](Editor& e, const CommandTarget&) {
       // Here the results are only marked stale; the deep check below runs in the action itself.
       e.showValidation = true;
       e.validationStale = true;
     }},
    {"Check", "Deep check now (OpenDRIVE)", "", 16, NeedMap,
     [](Editor& e, const CommandTarget&) {
       e.showValidation = true;
       e.runValidation(true);
     }},
    {"Check", "Junction Editor", "", 30, NeedJunction,
     [](Editor& e, const CommandTarget& t) { e.openJunctionEditor(t.junction); }},
    {"Check", "OpenDRIVE inspector", "", 7, NeedMap,
     [](Editor& e, const CommandTarget&) { e.showOdrInspector = !e.showOdrInspector; }},
    {"Check", "Measure (ruler, grade, radius, sight distance)", "M", 34, NeedMap,
     [](Editor& e, const CommandTarget&) {
       if (commandHooks().toggleMeasure) commandHooks().toggleMeasure(e);
     }},
};

constexpr CommandRow kDriveRows[] = {
    {"Drive", "Drop a car and drive...", "", 18, NeedMap,
     [](Editor& e, const CommandTarget&) { e.beginDropCar(); }},
    {"Traffic", "Routes: waypoints joined by the legal route", "", 18, NeedMap,
     [](Editor& e, const CommandTarget&) {
       // switchTool() comes first, as the routes are a mode within the traffic tool.
       switchTool(e, ToolTraffic);
       setRoutesMode(e, true);
     },
     nullptr, 11},
};

constexpr CommandRow kHelpRows[] = {
    {"Help", "Controls", "F1", 6, NeedNothing,
     [](Editor& e, const CommandTarget&) { e.showControlsHelp = true; }},
    {"Help", "Take the tour", "", 6, NeedMap,
     [](Editor& e, const CommandTarget&) { e.startTour(); }},
    {"Settings", "Interface size and accessibility...", "", 5, NeedNothing,
     [](Editor& e, const CommandTarget&) { e.showAccessibility = true; }},
};

// Gathered once per list, so all table rows are judged by the same state and reasonFor() needs no
// editor.
struct ReasonInputs {
  const char* common;  // the reason of NeedMap, null when a map is open
  bool undo, redo, selection, roadsToCopy, clipboardRoads, road, junction;
};

// Null means the command can run. Only NeedMap and NeedClipboardRoads look at the common reason;
// the other needs are judged by their own flag alone.
const char* reasonFor(CommandNeed need, const ReasonInputs& in) {
  switch (need) {
    case NeedNothing:
      return nullptr;
    case NeedMap:
      return in.common;
    case NeedUndo:
      return in.undo ? nullptr : "Nothing to undo";
    case NeedRedo:
      return in.redo ? nullptr : "Nothing to redo";
    case NeedSelection:
      return in.selection ? nullptr : "Select something first";
    case NeedRoadsToCopy:
      return in.roadsToCopy ? nullptr : "Select roads first";
    // The missing map is named before the empty clipboard, since copying roads would not help
    // without a map to paste into.
    case NeedClipboardRoads:
      if (in.common) return in.common;
      return in.clipboardRoads ? nullptr : "Copy roads first (from this map or another)";
    case NeedRoad:
      return in.road ? nullptr : "Select a road first";
    case NeedJunction:
      return in.junction ? nullptr : "Select a junction first (or double-click one)";
  }
  return nullptr;
}

// Taking the table as an array reference keeps its length in the type, so a longer table needs no
// change here.
template <size_t N>
void addRows(std::vector<EditorCommand>& list, Editor& e, const CommandRow (&rows)[N],
             const ReasonInputs& in, const CommandTarget& target) {
  for (const CommandRow& row : rows) {
    const char* reason = reasonFor(row.need, in);
    // The action runs after this loop has ended, so it holds the function pointer and the target
    // by value. The editor is held by reference and must outlive the list.
    auto run = row.run;
    addCommand(
        list, row.category, row.nameNow ? row.nameNow(e) : row.name,
        [&e, run, target] { run(e, target); }, reason ? reason : "", row.shortcut, row.icon,
        row.picture);
  }
}

}  // namespace

// Windowless, so that the command list can ask without the interface.
std::vector<uint32_t> Editor::roadsToCopy() const {
  // A named empty vector gives both branches below something that lasts, so the choice needs no
  // temporary. The traffic tool's roads count only while that tool is on.
  static const std::vector<uint32_t> kNone;
  // The namespace is spelled out because the bare name would find this member function instead of
  // the free one.
  return tarvane::roadsToCopy(network, selected, selectedRoads, selectedRoadIds(),
                              tool == ToolTraffic ? traffic.roads : kNone);
}

// One set of hooks serves every editor. It is made at the first call, so it can be filled in at
// any point of the start-up.
CommandHooks& commandHooks() {
  static CommandHooks hooks;
  return hooks;
}

void addCommand(std::vector<EditorCommand>& list, const char* category, std::string name,
                std::function<void()> action, std::string disabledReason, const char* shortcut,
                int32_t icon, int32_t picture) {
  // The entry is added first and filled in place, so the reference is valid only until the list
  // grows again.
  EditorCommand& c = list.emplace_back();
  c.category = category;
  c.name = std::move(name);
  c.disabledReason = std::move(disabledReason);
  // A null shortcut is taken as none, since a string can't be made from a null pointer.
  c.shortcut = shortcut ? shortcut : "";
  c.icon = icon;
  c.picture = picture;
  c.action = std::move(action);
}

std::string fixCommandName(const std::string& label, const std::string& message) {
  std::string name = label + ": ";
  // The limit is for the message alone, without the label. A message of exactly kFixMessageLength
  // stays whole; one longer is cut there and gets the dots.
  if (message.size() <= kFixMessageLength) return name + message;
  return name + message.substr(0, kFixMessageLength) + "...";
}

// Every command in list order, built from the state of this moment.
std::vector<EditorCommand> Editor::commands() {
  std::vector<EditorCommand> list;
  list.reserve(96 + validation.findings.size() + network.scenarios.size() + network.routes.size());
  // In the project view a document that is still held doesn't count as an open map.
  const bool mapOpen = mode != ModeProject && hasDocument;
  const char* common = mapOpen ? nullptr : kNeedsMap;

  CommandTarget target;
  // For other kinds the selected id names something else, so it must not be taken for a road's.
  if (selected.kind == ItemRoad || selected.kind == ItemCurvePoint) target.road = selected.id;
  const Node* junction = network.findNode(junctionEditorCandidate(*this));
  // The candidate may be no node at all or a node that is not a junction; both leave the target at
  // 0 and the Junction Editor row disabled.
  if (junction && junction->isJunction(network)) target.junction = junction->id;
  ReasonInputs in{common,
                  undoStepCount() > 0,
                  redoStepCount() > 0,
                  selected.kind != ItemNone || !selection.empty(),
                  !roadsToCopy().empty(),
                  commandHooks().clipboardHasRoads && commandHooks().clipboardHasRoads(),
                  target.road != 0 && network.findRoad(target.road) != nullptr,
                  target.junction != 0};
  // The loops below pass their reason as a string, which can't be made from null, so an open map
  // becomes the empty reason.
  const std::string reasonR = common ? common : "";

  for (int32_t t = 0; t < kToolCount; ++t)
    addCommand(
        list, "Tool", std::string(toolInfo(t).name) + " tool", [this, t] { switchTool(*this, t); },
        reasonR, toolHotKeyLabel(t), 37, toolPictogram(t));
  addRows(list, *this, kFileRows, in, target);
  for (int32_t f = 0; f < kExportFormatCount; ++f)
    addCommand(
        list, "Export", std::string("Export ") + exportFormatName(f),
        [this, f] {
          // Nothing is written here: the action picks the format and asks for the export popup.
          exportFormat = f;
          exportPopupRequested = true;
        },
        reasonR, "", 3);
  addRows(list, *this, kEditRows, in, target);
  addRows(list, *this, kViewRows, in, target);

  size_t fixes = 0;
  for (const Finding& finding : validation.findings) {
    // The cap counts commands added, so findings without a usable fix don't use it up.
    if (fixes == kMaxFixCommands) break;
    for (const FixAction& fix : finding.fixes) {
      // Only fixes that can be applied at once are offered. For a finding whose fixes are one that
      // opens an editor, then A, then B, the list gets A alone, because of the break below.
      if (fix.kind == 0 || fix.opensEditor()) continue;
      addCommand(
          list, "Fix", fixCommandName(fix.label, finding.message),
          [this, fix] { applyFindingAction(fix); }, "", "", 31);
      ++fixes;
      break;
    }
  }
  for (size_t i = 0; i < network.scenarios.size(); ++i)
    addCommand(
        list, "Scenario", "Scenario: " + network.scenarios[i].name,
        [this, i] {
          // The tool is switched before the scenario is selected, which also cancels a road being
          // drawn.
          switchTool(*this, ToolScenarios);
          scenarioIndex = int32_t(i);
          selectScenario(*this, int32_t(i));
        },
        "", "", 37, 12);
  addRows(list, *this, kDriveRows, in, target);
  for (size_t i = 0; i < network.routes.size(); ++i)
    addCommand(
        list, "Drive", "Autopilot the route: " + network.routes[i].name,
        [this, i] { watchRouteAutopilot(int32_t(i)); }, reasonR, "", 18);
  addRows(list, *this, kHelpRows, in, target);
  return list;
}

}  // namespace tarvane
