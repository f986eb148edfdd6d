// The driving menu over the window's left edge while a drive is paused.
#include "drive/drive_menu.h"

#include <imgui.h>

#include <string>

#include "drive/autopilot_run.h"
#include "drive/drive_session.h"
#include "drive/ui/drive_hud.h"
#include "editor/drive.h"
#include "editor/editor.h"
#include "editor/ui_layout.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/widgets.h"

namespace tarvane {

namespace {

// Draws the paused drive's menu afresh each frame and applies what the user changes as it goes.
// Editor::uiDriveMenu opens the window over the left edge and runs the sections from guidance to
// log, each reading the live session and the Editor. Switches are written straight into the
// Editor's settings, or go through setters for cruise and the autopilot. Leaving is the exception:
// buttons just raise a flag, acted on once the window is closed, because every section works
// through references into the session.
const ImVec4 kMenuPassColour(0.5f, 0.9f, 0.55f, 1.0f);
const ImVec4 kMenuFailColour(1.0f, 0.45f, 0.38f, 1.0f);

// The text goes through "%s", so a percent sign in a route name or finding is printed, not read as
// a format. The push and pop must stay paired, or the colour leaks into later widgets.
void wrappedColoured(const ImVec4& colour, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

// "Guidance": the HUD's switches.
void guidanceSection(Editor& e) {
  separatorText("Guidance");
  checkOption("guide", "Lane guidance",
              "Your lane ahead and every way it may go at the next junction, fork or exit, by "
              "the map's lane directions and the turns each lane may make. Red when you drive "
              "against the lane.",
              &e.laneGuidance);
  checkOption("limits", "Speed limits",
              "The lane's limit beside your speed, which turns red above it.",
              &e.driveHud.showSpeedLimits);
  checkOption("pos", "Lane position",
              "Road, lane, s and t as the OpenDRIVE export numbers them, with the map's own road "
              "and lane: check the export against what you drive.",
              &e.driveHud.showLanePosition);
}

// "Assist": cruise, the autopilot with its mode, and the judge's running score.
void assistSection(Editor& e, DriveSession& s) {
  const ThemeColours& theme = themeColours();
  separatorText("Assist");
  // A copy is edited, not the session, so the setter still finds the old state in s when it is
  // handed the new value. The autopilot's switch below works the same way.
  bool cruise = s.cruise;
  if (checkOption("cruise", "Cruise at the speed limit  (C)",
                  "Holds the lane's limit and brakes in time for a lower one ahead (or the "
                  "route's end). It does not slow for bends: take a bend at its limit and see "
                  "whether the limit works there.",
                  &cruise))
    setCruiseOption(s, cruise);
  bool pilot = s.autopilot;
  if (checkOption("auto", "Autopilot  (G)",
                  "Steers along the route (else your lane, straight on at junctions) and drives "
                  "at the limits, pressing W, S, A and D as you would. Any driving key you press "
                  "takes over.",
                  &pilot))
    setAutopilotOption(s, pilot);
  // Reads the session again rather than the local pilot, so the mode follows whatever state the
  // setter left behind.
  if (s.autopilot) e.uiAutopilotMode();
  // afterAutopilotFrame creates the judge once the autopilot is on with a path of at least two
  // points. The score is shown by the judge's presence, not by whether the autopilot is still on.
  if (s.judge) {
    const DriveVerdict verdict = s.judge->verdict();
    const std::string score = judgeScoreText(verdict);
    if (verdict.scored)
      ImGui::TextUnformatted(score.c_str());
    else
      ImGui::TextColored(theme.mutedText, "%s", score.c_str());
    wrappedColoured(theme.mutedText, verdict.text);
    for (const DriveFinding& f : verdict.findings)
      wrappedColoured(f.serious ? kMenuFailColour : theme.mutedText,
                      std::string(f.serious ? "!" : "i") + "  " + f.text);
  }
}

// "Navigation": the route followed or to choose; makeRoute when the user
// leaves to make one.
void navigationSection(Editor& e, DriveSession& s, bool& makeRoute) {
  const ThemeColours& theme = themeColours();
  separatorText("Navigation");
  // Waypoints held by the session take precedence: driveScenarioEgo fills them from the ego's
  // route, and the map's routes are then not offered.
  if (!s.waypoints.empty()) {
    ImGui::Text("Route: %s", s.routeName.c_str());
    ImGui::TextWrapped("%s",
                       "The scenario's ego follows this route; it is exported as its "
                       "OpenSCENARIO route.");
    checkOption("nav", "Navigate",
                "The route's lanes ahead, the next turn, fork or lane change and how far it is.",
                &e.navigate);
    // nextWaypoint counts from zero, so 0 of 3 waypoints reads "waypoint 1 of 3".
    if (s.arrived)
      ImGui::TextColored(kMenuPassColour, "%s", "Arrived at the end of the route.");
    else
      ImGui::Text("Next: waypoint %d of %d", int(s.nextWaypoint + 1), int(s.waypoints.size()));
  } else if (e.network.routes.empty()) {
    wrappedColoured(theme.mutedText,
                    "No routes on this map yet. In the Traffic tool's Routes, click lanes to "
                    "place waypoints: the legal route joins them.");
    if (ImGui::Button("Leave and make a route", ImVec2(-1.0f, 0.0f))) makeRoute = true;
  } else {
    // The index can outlive the list it was chosen from. With 3 routes an index of 3 falls back to
    // -1, "No route", before the preview below uses it as a subscript.
    if (e.navRouteIndex >= int32_t(e.network.routes.size())) e.navRouteIndex = -1;
    const char* preview =
        e.navRouteIndex >= 0 ? e.network.routes[size_t(e.navRouteIndex)].name.c_str() : "No route";
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::BeginCombo("##route", preview)) {
      if (ImGui::Selectable("No route", e.navRouteIndex < 0)) chooseDriveMenuRoute(e, -1);
      for (size_t i = 0; i < e.network.routes.size(); ++i) {
        // Routes may share a name; the pushed index keeps their widget IDs apart.
        ImGui::PushID(int(i));
        if (ImGui::Selectable(e.network.routes[i].name.c_str(), e.navRouteIndex == int32_t(i)))
          chooseDriveMenuRoute(e, int32_t(i));
        ImGui::PopID();
      }
      // Belongs inside the if: EndCombo may be called only when BeginCombo returned true.
      ImGui::EndCombo();
    }
    checkOption("nav", "Navigate",
                "The route's lanes ahead, the next turn, fork or lane change and how far it is; "
                "planned again from wherever you are if you leave it.",
                &e.navigate);
    if (e.navRouteIndex >= 0) {
      const size_t count = e.network.routes[size_t(e.navRouteIndex)].points.size();
      const RoutePlan* failed = nullptr;
      std::string refusal;
      // A route of fewer than two points is not planned. Both failed and refusal then stay empty,
      // and menuRouteLine has just the count to go by.
      if (count >= 2) {
        const RoutePlan& plan = e.routePlan(e.navRouteIndex);
        if (!plan.ok)
          failed = &plan;
        else
          refusal = routeRefusal(e.network, plan);
      }
      // Legal, but not for the autopilot: why, as its runs say it.
      if (!refusal.empty()) wrappedColoured(kMenuFailColour, refusal);
      // An empty line stands for arrival, so failed is tested first and the green message comes
      // only from an empty line without a failed plan.
      const std::string line = menuRouteLine(s, count, e.navigate, failed);
      if (failed)
        wrappedColoured(kMenuFailColour, line);
      else if (line.empty())
        ImGui::TextColored(kMenuPassColour, "%s", "Arrived at the end of the route.");
      else
        ImGui::TextUnformatted(line.c_str());
    }
    if (ImGui::Button("Start the route again", ImVec2(-1.0f, 0.0f))) restartDriveRoute(e);
  }
}

// "Car": back onto the lane or to where it was dropped.
void carSection(Editor& e, const DriveSession& s) {
  separatorText("Car");
  ImGui::BeginDisabled(s.lane.road == 0);
  if (ImGui::Button("Back onto the lane", ImVec2(-1.0f, 0.0f))) driveBackOntoLane(e);
  // ImGui reports no hover on a disabled item by default; the flag keeps the explanation readable
  // while the button is greyed.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", "On the lane's centre, facing the way the lane runs, standing still.");
  if (ImGui::Button("Back to where it was dropped", ImVec2(-1.0f, 0.0f))) driveBackToDrop(e);
  ImGui::EndDisabled();
}

// "This drive": totals, counts and the log.
void driveSection(DriveSession& s, const Scenario* scenario, float scale) {
  const ThemeColours& theme = themeColours();
  separatorText("This drive");
  ImGui::TextUnformatted(driveTotalsText(s.distance, s.driveTime).c_str());
  for (const DriveCountRow& row : driveCountRows(s))
    ImGui::TextColored(row.count == 0 ? theme.mutedText : kMenuFailColour, "%s", row.text.c_str());
  if (scenario)
    wrappedColoured(theme.text, "Scenario \"" + scenario->name +
                                    "\": its criteria are judged as you drive (top left).");
  if (!s.log.empty()) {
    const float height =
        driveLogHeight(s.log.size(), ImGui::GetFontSize(), ImGui::GetStyle().ItemSpacing.y);
    ImGui::BeginChild("##drivelog", ImVec2(0.0f, height), true);
    // Runs from the last entry to the first. The index is unsigned, so it is tested before it is
    // lowered: 3 entries give 2, 1, 0 and then stop without wrapping round.
    for (size_t i = s.log.size(); i-- > 0;) {
      const DriveLogEntry& entry = s.log[i];
      ImGui::PushID(int(i));
      ImGui::TextColored(theme.mutedText, "%s", driveClockText(entry.time).c_str());
      // A fixed column, scaled with the interface, lines the texts up whatever the width of the
      // clock before them.
      ImGui::SameLine(46.0f * scale);
      wrappedColoured(entry.kind == 1 ? kMenuFailColour : theme.text, entry.text);
      ImGui::PopID();
    }
    ImGui::EndChild();
    // Handled after the loop and EndChild, so no entry is removed while it is being drawn.
    // Distance and drive time are left as they are.
    if (ImGui::SmallButton("Clear")) {
      s.log.clear();
      s.wrongWayCount = s.movementCount = s.lineCrossCount = s.speedingCount = s.offRoadCount = 0;
    }
  }
}

}  // namespace

// The margin scales too: at an interface scale of 1.5 it adds 30 px to the side panel's width.
float driveMenuWidth() { return sidePanelWidth() + 20.0f * interfaceScale(); }

// The drive's menu for one frame while it is paused; nothing otherwise.
void Editor::uiDriveMenu() {
  if (!drive || !drive->paused) return;
  DriveSession& s = *drive;
  const float scale = interfaceScale();
  const ImGuiIO& io = ImGui::GetIO();
  const Scenario* scenario = drivenScenario(*this);
  ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(driveMenuWidth(), io.DisplaySize.y), ImGuiCond_Always);
  ImVec4 background = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
  background.w = 0.96f;
  ImGui::PushStyleColor(ImGuiCol_WindowBg, background);
  // ImGui takes the window's identity from "###drivemenu" alone, so the visible title can change
  // without making a new window.
  const bool open =
      ImGui::Begin("Driving (paused)###drivemenu", nullptr,
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                       ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
  // Begin has already drawn the background, so the colour is popped here, outside the if, to
  // balance the push even when Begin returns false.
  ImGui::PopStyleColor();
  bool leave = false;
  bool makeRoute = false;
  if (open) {
    // Zero wraps at the window's right edge, which also covers the plain and coloured texts that
    // do not wrap by themselves.
    ImGui::PushTextWrapPos(0.0f);
    const float full = ImGui::GetContentRegionAvail().x;
    if (iconButton("resume", 16, "Go on driving  (Esc)", ImVec2(full, 34.0f * scale), ButtonAccent))
      setDrivePaused(false);
    if (iconButton("leave", 8, leaveDriveLabel(scenario != nullptr), ImVec2(full, 30.0f * scale)))
      leave = true;

    guidanceSection(*this);
    assistSection(*this, s);
    navigationSection(*this, s, makeRoute);
    carSection(*this, s);
    driveSection(s, scenario, scale);
    ImGui::PopTextWrapPos();
    checkOverflow("driving menu");
  }
  // ImGui requires End for each Begin, whatever Begin returned.
  ImGui::End();
  // Comes after the last use of s and scenario, since ending the drive may destroy the session
  // they were read from. If both flags were set, making a route would win.
  if (makeRoute)
    leaveDriveToMakeRoute(*this);
  else if (leave)
    endDrive();
}

}  // namespace tarvane
