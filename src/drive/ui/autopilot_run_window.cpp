// The Autopilot run window: how a "Run it now" drive ended, its criteria,
// the judge's verdict with its findings and the replays; and the choice of
// the autopilot's mode.
#include <imgui.h>

#include <algorithm>
#include <memory>
#include <string>

#include "drive/autopilot.h"
#include "drive/autopilot_run.h"
#include "editor/autopilot_run.h"
#include "editor/editor.h"
#include "kit/ui/fonts.h"
#include "kit/ui/theme.h"
#include "kit/ui/widgets.h"

namespace tarvane {

namespace {

// Draws the editor's autopilot interface: a pair of radio options that set the driving mode, and
// the window reporting how a run ended. The window hands the run's verdict to a shared findings
// view, whose buttons move the camera or start a replay of that same run. The window state holds
// the run by shared pointer until the window is closed. It also keeps the number of the last frame
// drawn, which is how a return after an absence is noticed.
constexpr float kRunWindowWidth = 460.0f;
constexpr float kRunWindowMinWidth = 360.0f;
constexpr float kRunWindowMaxWidth = 720.0f;
constexpr float kRunWindowMaxHeightShare = 0.8f;
constexpr float kShowFindingDistance = 80.0f;
// With 3, a window that appears on frame 151 is placed and sized by code on 151, 152 and 153; from
// 154 the user's own position and size hold.
constexpr int32_t kRunWindowFitFrames = 3;

ImVec4 verdictToneColour(int32_t tone) {
  const ThemeColours& c = themeColours();
  switch (tone) {
    case VerdictPass:
      return c.success;
    case VerdictAmber:
      return c.warning;
    case VerdictFail:
      return c.danger;
    default:
      return c.mutedText;
  }
}

}  // namespace

void Editor::uiAutopilotMode() {
  struct ModeRow {
    const char* id;
    const char* description;
  };
  // The row index is the mode value stored in autopilotMode and passed to autopilotModeName, so
  // the order of the rows must follow the modes.
  static constexpr ModeRow kRows[] = {
      {"apguided",
       "The limit is the most it drives at; it slows for bends as a careful driver would. Where "
       "a bend holds it well below the limit for a while, it warns that the limit may be too "
       "high there and suggests one that fits."},
      {"apexact",
       "It does not slow for bends: every bend is taken at its limit, so the limit's own safety "
       "shows (how hard it pulls sideways, whether the car keeps its lane or the road)."},
  };
  for (int32_t mode = 0; mode < 2; ++mode)
    if (radioOption(kRows[mode].id, autopilotModeName(mode), kRows[mode].description,
                    autopilotMode == mode))
      autopilotMode = mode;
}

void Editor::uiAutopilotRun() {
  // A drive or a replay hides the window; it is placed again when it returns.
  if (!runWindow.autopilotRun || !runWindow.showAutopilotRun || drive) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const int32_t frameNumber = ImGui::GetFrameCount();
  // A gap in the drawn frames means the window was away. Last drawn on 100 and back on 151, it
  // finds 100 instead of 150 and restarts the fitting; drawn on every frame, it leaves the start
  // frame alone.
  if (runWindow.autopilotRunFrame != frameNumber - 1) runWindow.autopilotRunAppeared = frameNumber;
  // The content is measured over the first frames: the height fits it, and
  // the centre is kept while it does.
  if (frameNumber - runWindow.autopilotRunAppeared < kRunWindowFitFrames) {
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.45f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // A height of 0 asks ImGui to fit the height to the content, while the width stays fixed.
    ImGui::SetNextWindowSize(ImVec2(kRunWindowWidth, 0.0f), ImGuiCond_Always);
  }
  // The limits also bind the fitted height: on a display 1000 px high the window stops at 800 px
  // and its content scrolls.
  ImGui::SetNextWindowSizeConstraints(
      ImVec2(kRunWindowMinWidth, 0.0f),
      ImVec2(kRunWindowMaxWidth, display.y * kRunWindowMaxHeightShare));
  runWindow.autopilotRunFrame = frameNumber;
  // Held here: a button below may start a replay that shares the run.
  const std::shared_ptr<AutopilotRun> run = runWindow.autopilotRun;
  // ImGui takes the window's identity from the part from ### on, so a new run title does not make
  // it a different window.
  const std::string title = "Autopilot run: " + runWindow.autopilotRunTitle + "###aprun";
  if (beginWindow(title.c_str(), &runWindow.showAutopilotRun)) {
    ImGui::PushTextWrapPos(0.0f);
    const ThemeColours& colours = themeColours();
    // A run that is not ok shows its text alone; no criteria or verdict are drawn for it.
    if (!run->ok) {
      ImGui::TextColored(colours.danger, "%s", run->text.c_str());
    } else {
      if (run->scenarioRun) {
        const std::vector<CriterionResult>& results = run->scenarioRun->results;
        if (results.empty()) ImGui::TextUnformatted("The scenario has no criteria.");
        for (const CriterionResult& r : results)
          ImGui::TextColored(r.passed ? colours.success : colours.danger, "%s  %s",
                             r.passed ? "pass" : "fail", r.text.c_str());
        ImGui::Separator();
      }
      uiDriveVerdict(run->verdict, run, runWindow.autopilotRunScenario.get());
    }
    ImGui::PopTextWrapPos();
  }
  // Called whether or not the content was drawn, since ImGui pairs End with Begin even for a
  // collapsed window.
  ImGui::End();
  // The close button clears the flag through the pointer given to beginWindow. The window then
  // lets go of its run and scenario, after the last use of the raw scenario pointer above.
  if (!runWindow.showAutopilotRun) {
    runWindow.autopilotRun.reset();
    runWindow.autopilotRunScenario.reset();
  }
}

// The run may be null: the verdict then counts as completed, and the run line and the replay
// buttons are left out, while Show still works from the findings alone.
void Editor::uiDriveVerdict(const DriveVerdict& verdict, const std::shared_ptr<AutopilotRun>& run,
                            const Scenario* scenario) {
  const ThemeColours& colours = themeColours();
  const UiFonts& fonts = uiFonts();
  // The run's address scopes the button identities, so equal labels drawn for different runs do
  // not clash.
  ImGui::PushID(run.get());
  const bool completed = !run || run->completed;
  if (!completed)
    styledText(fonts.semiBold, 16.0f, colours.danger, "Did not finish: %s", run->text.c_str());
  const VerdictLine headline = verdictHeadline(verdict, completed);
  styledText(fonts.semiBold, 18.0f, verdictToneColour(headline.tone), "%s", headline.text.c_str());
  ImGui::TextColored(colours.mutedText, "%s", verdict.text.c_str());
  if (run) ImGui::TextColored(colours.mutedText, "%s", verdictRunLine(*run).c_str());
  if (verdict.findings.empty()) ImGui::TextColored(colours.success, "%s", "Nothing to report.");
  if (!verdict.scored && verdict.mode == 0)
    ImGui::TextColored(colours.mutedText, "%s",
                       "Set speed limits in the Traffic tool (select roads: Speed limit) for it "
                       "to judge them.");
  const bool samples = run && !run->samples.empty();
  for (size_t i = 0; i < verdict.findings.size(); ++i) {
    const DriveFinding& f = verdict.findings[i];
    // The rows repeat the labels Show and Watch it, so the index is what tells their buttons
    // apart.
    ImGui::PushID(int(i));
    ImGui::PushStyleColor(ImGuiCol_Text, f.serious ? colours.danger : colours.mutedText);
    bulletLine("%s", findingLine(f).c_str());
    ImGui::PopStyleColor();
    // Beside the text while it fits, never past the window's edge.
    sameLineIfFits("Show", false);
    if (ImGui::SmallButton("Show")) {
      camera.target = f.position;
      // Only ever moves closer: a camera 200 away comes to 80, one already at 30 stays there.
      camera.distance = std::min(camera.distance, kShowFindingDistance);
    }
    if (samples) {
      sameLineIfFits("Watch it", false);
      if (ImGui::SmallButton("Watch it")) startReplay(run, findingReplayStart(f), false, scenario);
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s",
                          "The run from a few seconds before, in slow motion where it "
                          "happens.");
    }
    ImGui::PopID();
  }
  if (samples) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Half the row after taking out the gap: 408 px with a spacing of 8 gives 200 px.
    const float half = (ImGui::GetContentRegionAvail().x - spacing) * 0.5f;
    if (ImGui::Button("Highlights", ImVec2(half, 0.0f))) startReplay(run, 0.0f, false, scenario);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "%s",
          "The whole run replayed: fast where nothing happens, slowing to slow motion at each "
          "finding.\nSpace pauses, left / right jump between findings, R plays at real speed, "
          "Esc goes back.");
    ImGui::SameLine();
    // The negative width is measured from the right edge, so this button fills what the first one
    // left.
    if (ImGui::Button("At real speed", ImVec2(-1.0f, 0.0f))) startReplay(run, 0.0f, true, scenario);
  }
  ImGui::PopID();
}

}  // namespace tarvane
