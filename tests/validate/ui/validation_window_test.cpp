/*
 * Drives an Editor without a window through ImGui frames and reads back what the Validation window
 * and the finding markers drew or changed. A test opens the window, lets a real check run on the
 * sample or puts a hand-made report in place with keep(), then calls frame(), which reaches
 * drawFrame(). Texts, marker hits, camera, selection and undo count are compared afterwards. A
 * frame has to come before a click on a row, because row paths are built from the name of the
 * findings window that frame left active.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "document_fixture.h"
#include "kit/ui/theme.h"
#include "support/builders.h"
#include "support/draw_list_probe.h"
#include "support/ui_fixture.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// The Validation window and the finding markers of a windowless Editor, one
// frame at a time, on a copy of the sample T junction seen from above.
struct ValidationWindowTest : DocumentTest, UiFixture {
  // As a member it is set before the constructor body opens the map, and it stays set until the
  // fixture goes.
  ScopedEnv noDialogs{"TARVANE_NO_DIALOGS", std::string("1")};
  ImDrawList* background = nullptr;
  bool withMenus = false;

  // ASSERT macros cannot be used in a constructor, so a map that fails to open is recorded by
  // EXPECT and the test body still runs. The tests edit and fix the copied map, which leaves the
  // bundled sample as it was.
  ValidationWindowTest() {
    ui.buildFonts();
    applyTheme(config.settings.darkMode, config.settings.blueprintDark);
    const std::string map = config.paths.maps + "/junction.json";
    fs::copy_file(TARVANE_SOURCE "/resources/samples/t-junction.json", map);
    EXPECT_TRUE(editor.openPath(map));
    editor.viewportSize = vec2(1280.0f, 720.0f);
    editor.camera.topView = true;
    editor.camera.yaw = 0.0f;
    editor.camera.target = vec3(0.0f);
    editor.camera.orthoHalfHeight = 150.0f;
  }

  // The draw list belongs to ImGui and is fetched again in each frame, so background shows the
  // markers of the latest frame. The markers come after the window and so follow a report that the
  // window replaced in the same frame.
  void drawFrame() override {
    if (withMenus) editor.uiMenuBar();
    editor.uiValidation();
    background = ImGui::GetBackgroundDrawList();
    editor.drawFindingMarkers(background);
  }
  // The drawn text is compared without its spaces: "Make it 3 m wide" has to be looked for as
  // "Makeit3mwide".
  static bool shows(const std::string& text) { return drawn().find(text) != std::string::npos; }
  // ImGui adds an ID to the name of a child window, so the search goes by prefix. Windows of
  // earlier frames stay in the list; Active leaves out those that the last frame did not draw. The
  // result is null when the findings were not drawn.
  static ImGuiWindow* findings() {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string(w->Name).rfind("Validation/##findings", 0) == 0 && w->Active) return w;
    return nullptr;
  }
  // Needs a frame that drew the findings, since the null result of findings() is not caught here.
  // Row 0 gives the window's name followed by "/0".
  static std::string rowPath(size_t index) {
    return std::string(findings()->Name) + "/" + std::to_string(index);
  }
  // A report of its own, kept: Live and the stale flag leave it alone.
  void keep(ValidationReport report) {
    editor.validation = std::move(report);
    editor.validationStale = false;
    editor.validationPanel.liveValidation = false;
  }
  // Kind 2 is a node, as the row test shows by selecting node 3. Kind 0 with id 0 means no place
  // on the map: such a finding gets no marker, while one of kind 2 at the same position does.
  static Finding finding(int32_t severity, const char* code, const char* message, vec3 at,
                         int32_t elementKind = 1, int32_t id = 6) {
    Finding f;
    f.severity = severity;
    f.code = code;
    f.message = message;
    f.position = at;
    f.elementKind = elementKind;
    f.elementId = id;
    return f;
  }
  // Counts by severity, 0 for errors, 1 for warnings and the rest for notes, before the list is
  // moved away. Nothing is sorted, so a finding's index here is the one in its row path and marker
  // key.
  static ValidationReport reportOf(std::vector<Finding> findings) {
    ValidationReport r;
    for (const Finding& f : findings)
      ++(f.severity == 0 ? r.errors : f.severity == 1 ? r.warnings : r.notes);
    r.findings = std::move(findings);
    return r;
  }
  vec2 screenOf(vec3 p) const {
    vec2 q;
    EXPECT_TRUE(editor.worldToScreen(p + vec3(0.0f, 0.5f, 0.0f), q));
    return q;
  }
};

}  // namespace

TEST_F(ValidationWindowTest, SampleShowsItsNotesClosedAndTheirMarkers) {
  editor.validationPanel.liveValidation = false;  // the first opening runs anyway
  editor.showValidation = true;
  frame();
  frame();
  ASSERT_TRUE(windowOpen("Validation"));
  EXPECT_EQ(editor.validation.notes, 3);
  EXPECT_TRUE(shows("Networkvalidation0errors0warnings3notes")) << drawn();
  EXPECT_TRUE(shows("Notes(3)")) << drawn();
  EXPECT_TRUE(shows("Modelcheck")) << drawn();
  EXPECT_FALSE(shows("dead-end")) << "notes start closed: " << drawn();
  // Markers do not depend on the headers: the notes are folded away in the window, yet their three
  // dead ends are marked.
  ASSERT_EQ(editor.markers.badgeHits.size(), 3u);
  // A marker's key joins "diag", the finding's index in the report and its code, as in
  // "diag0dead-end". Pinning uses the same key.
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(editor.markers.badgeHits[i].key, "diag" + std::to_string(i) + "dead-end");

  // Closing the window takes the markers and their hits away at once.
  editor.showValidation = false;
  frame();
  EXPECT_TRUE(editor.markers.badgeHits.empty());
}

TEST_F(ValidationWindowTest, HeadersKeepTheirStateWhileCountsChange) {
  editor.showValidation = true;
  const auto warnings = [](int n) {
    std::vector<Finding> list;
    for (int i = 0; i < n; ++i)
      list.push_back(finding(1, "w-code", "Warned here.", vec3(float(i) * 5.0f, 0.0f, 0.0f)));
    return reportOf(list);
  };
  keep(warnings(3));
  frame();
  EXPECT_TRUE(shows("Warnedhere.")) << "warnings start open";
  // ImGui takes the ID from "###" onwards, so the count in the label does not enter it. "Warnings
  // (3)###sev1" and "Warnings (2)###sev1" are one header, which is why it remembers being closed.
  ASSERT_TRUE(clickItem(std::string(findings()->Name) + "/Warnings (3)###sev1"));
  frame();
  EXPECT_FALSE(shows("Warnedhere."));
  keep(warnings(2));
  frame();
  EXPECT_TRUE(shows("Warnings(2)")) << drawn();
  EXPECT_FALSE(shows("Warnedhere.")) << "still closed at the new count";
}

TEST_F(ValidationWindowTest, RowsFocusTheirFindingAndShowOnlyTheirFixes) {
  editor.showValidation = true;
  Finding withFix = finding(1, "lane-width", "Too narrow.", vec3(20.0f, 0.0f, 0.0f), 3, 6);
  withFix.lane = 0;
  withFix.fixes.push_back(makeFix(12, "Make it 3 m wide", 6, 0, 0, 3.0f));
  const Finding plain = finding(1, "plain", "Nothing to mend.", vec3(-30.0f, 0.0f, 10.0f), 2, 3);
  keep(reportOf({withFix, plain}));
  frame();
  // Each row: message, code, then its fix buttons' labels; the second has none.
  EXPECT_TRUE(shows("Toonarrow.lane-widthMakeit3mwideNothingtomend.plain")) << drawn();
  // The first and the last match are the same, so the label was drawn once and the second row has
  // no such button.
  EXPECT_EQ(drawn().find("Makeit3mwide"), drawn().rfind("Makeit3mwide"));

  // A click on the row selects, moves the view and pins the marker, but edits nothing, hence no
  // undo step.
  ASSERT_TRUE(clickItem(rowPath(1) + "/##row"));
  EXPECT_EQ(editor.selected, (ItemRef{ItemNode, 3, -1}));
  EXPECT_EQ(editor.camera.target, plain.position);
  EXPECT_EQ(editor.markers.pinnedMarker, "diag1plain");
  EXPECT_EQ(editor.undoStepCount(), 0u);
}

TEST_F(ValidationWindowTest, AClickedFindingIsNotLeftUnderTheWindow) {
  editor.showValidation = true;
  const Finding far = finding(1, "far", "Out east.", vec3(120.0f, 0.0f, -40.0f), 2, 3);
  keep(reportOf({far}));
  frame();
  ImGuiWindow* window = ImGui::FindWindowByName("Validation");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(clickItem(rowPath(0) + "/##row"));
  frame();
  ASSERT_EQ(editor.camera.target, far.position);
  // The view centres the finding; the window stands clear of it.
  const vec2 q = screenOf(far.position);
  const ImRect rect = window->Rect();
  EXPECT_FALSE(rect.Contains(ImVec2(q.x, q.y))) << q.x << ", " << q.y;
  // Contains() alone would accept a window that just misses the point. With the finding at x = 640
  // and the window from 700 to 1000, the distances are 60 and 360, and the smaller one passes. The
  // two checks below keep the window from making room by leaving the display.
  EXPECT_GE(std::min(std::fabs(q.x - rect.Min.x), std::fabs(q.x - rect.Max.x)), 59.0f);
  EXPECT_GE(rect.Min.x, 0.0f);
  EXPECT_LE(rect.Max.x, ImGui::GetIO().DisplaySize.x);
  // A second click on the row leaves it where it is now.
  const ImVec2 pos = window->Pos;
  ASSERT_TRUE(clickItem(rowPath(0) + "/##row"));
  frame();
  EXPECT_EQ(window->Pos.x, pos.x);
  EXPECT_EQ(window->Pos.y, pos.y);
}

TEST_F(ValidationWindowTest, AnAppliedFixRerunsTheCheckInTheSameFrame) {
  // Road 6 with a lane too narrow: one warning with a fix.
  editor.network.findRoad(6)->profile.lanes[1].width = 2.4f;
  editor.markRoadDirty(6);
  editor.showValidation = true;
  frame();
  ASSERT_EQ(editor.validation.warnings, 1);
  const int32_t notes = editor.validation.notes;
  ASSERT_TRUE(clickItem(rowPath(0) + "/fx0/##fix"));
  // No frame() stands between the click and these checks, so the new report must already be there
  // when the click returns.
  EXPECT_EQ(editor.statusText, "Make it 3 m wide: done (undo to take it back)");
  EXPECT_EQ(editor.validation.warnings, 0);
  EXPECT_EQ(editor.validation.notes, notes);
  EXPECT_FALSE(editor.validationStale);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  frame();
  EXPECT_TRUE(shows("0errors0warnings3notes")) << drawn();
}

TEST_F(ValidationWindowTest, CompactButtonsShowTheirLabelOnlyAsATooltip) {
  const FixAction ease = makeFix(22, "Ease road 6 into line", 2, 6);
  const FixAction other = makeFix(22, "Ease road 7 into line", 2, 7);
  const FixAction widen = makeFix(12, "Make it 3 m wide", 6, 0, 0, 3.0f);
  std::map<std::string, ImVec2> centres;
  const auto buttons = [&] {
    // A fixed place keeps the centres recorded in one frame valid for the pointer moves of the
    // next.
    ImGui::SetNextWindowPos(ImVec2(100.0f, 100.0f));
    ImGui::Begin("fixes");
    const std::pair<const char*, const FixAction*> list[] = {
        {"a", &ease}, {"b", &other}, {"c", &widen}};
    for (const auto& [id, fix] : list) {
      // The last argument asks for the compact form: a and c hide their label, b shows it.
      editor.fixButton(*fix, id, id[0] != 'b');
      // ImGui's item rectangle is that of the last item, so it has to be read right after the
      // button.
      const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
      centres[id] = ImVec2((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
    }
    ImGui::End();
  };
  frame(buttons);
  frame(buttons);  // a new window shows from its second frame
  EXPECT_TRUE(shows("Easeroad7intoline")) << drawn();
  EXPECT_FALSE(shows("Easeroad6intoline")) << drawn();
  EXPECT_FALSE(shows("Makeit3mwide")) << drawn();

  const auto hover = [&](const char* id) {
    moveTo(centres[id]);
    frame(buttons);
    return GImGui->HoveredId == idOf(std::string("fixes/") + id + "/##fix");
  };
  ASSERT_TRUE(hover("c"));
  // The tooltip is a new window as well and needs a second frame to show.
  frame(buttons);
  EXPECT_TRUE(shows("Makeit3mwide")) << "the tooltip: " << drawn();
  // Hovering the kind 12 fix leaves this field alone, whereas the kind 22 fixes below write the
  // current frame number into it.
  EXPECT_EQ(editor.fixPreview.hoveredFixFrame, -10) << "no preview for other kinds";

  ASSERT_TRUE(hover("a"));
  EXPECT_EQ(editor.fixPreview.hoveredFix.id2, 6);
  EXPECT_EQ(editor.fixPreview.hoveredFixFrame, ImGui::GetFrameCount());
  editor.fixPreview.fixPreviewValid = true;  // the overlay computed it
  frame(buttons);
  EXPECT_TRUE(editor.fixPreview.fixPreviewValid) << "resting keeps the preview";
  // Both fixes are of kind 22 on id 2 and differ in id2, 6 against 7. That is enough to make the
  // preview of the first one invalid.
  ASSERT_TRUE(hover("b"));
  EXPECT_EQ(editor.fixPreview.hoveredFix.id2, 7);
  EXPECT_FALSE(editor.fixPreview.fixPreviewValid);
}

TEST_F(ValidationWindowTest, MarkersSkipWhatHasNoPlaceAndGrowNearThePointer) {
  editor.showValidation = true;
  Finding warning = finding(1, "lane-width", "Too narrow here.", vec3(30.0f, 0.0f, 20.0f));
  warning.fixes.push_back(makeFix(12, "Make it 3 m wide", 6, 0, 0, 3.0f));
  Finding behind = finding(1, "far", "Behind.", vec3(0.0f));
  keep(reportOf({finding(0, "nowhere", "No place.", vec3(0.0f), 0, 0),
                 finding(0, "origin", "At the origin.", vec3(0.0f), 2, 3), warning, behind}));
  // Seen in perspective, with the last finding moved behind the eye.
  editor.camera.topView = false;
  editor.camera.target = vec3(0.0f, 0.0f, 0.0f);
  editor.camera.distance = 120.0f;
  // The camera looks at the origin, so a point at 1.5 times the eye's position lies on the same
  // line beyond the eye. It is set after keep() because it depends on the camera chosen above.
  editor.validation.findings[3].position = editor.camera.eye() * 1.5f;
  // The Editor's frame update copies the pointer; here the test sets it.
  editor.mousePos = vec2(5.0f);
  frame();
  ASSERT_EQ(editor.markers.badgeHits.size(), 2u);
  // Skipped findings still count: the first marker is "diag1", not "diag0".
  EXPECT_EQ(editor.markers.badgeHits[0].key, "diag1origin");
  EXPECT_EQ(editor.markers.badgeHits[1].key, "diag2lane-width");

  const vec2 q(editor.markers.badgeHits[1].x, editor.markers.badgeHits[1].y);
  const ImVec4 c = severityColour(1);
  // Adding 0.5 rounds to the nearest byte: 0.5 * 255 + 0.5 gives 128. As a lambda it looks at the
  // draw list of the latest frame at each call.
  const auto colour = [&] {
    return drawnInColour(*background, int(c.x * 255.0f + 0.5f), int(c.y * 255.0f + 0.5f),
                         int(c.z * 255.0f + 0.5f), 255);
  };
  const vec2 sign = q + vec2(12.5f, -10.5f);
  EXPECT_TRUE(colour().near(sign, 2.0f)) << "the fix sign";
  // The message's box beside the marker (the window lists the message too).
  const auto labelBox = [&] { return drawnInColour(*background, 12, 12, 14, 220); };
  EXPECT_FALSE(labelBox().any());

  editor.mousePos = q + vec2(10.0f, 0.0f);
  // ImGui's pointer and the Editor's copy are moved together, because nothing here passes one on
  // to the other.
  moveTo(q + vec2(10.0f, 0.0f));
  frame();
  ASSERT_TRUE(labelBox().any()) << "10 px away";
  EXPECT_NEAR(labelBox().min().x, q.x + 12.0f, 1.0f);
  EXPECT_NEAR(labelBox().min().y, q.y - 14.0f, 1.0f);
  editor.mousePos = q + vec2(11.0f, 0.0f);
  moveTo(q + vec2(11.0f, 0.0f));
  frame();
  EXPECT_FALSE(labelBox().any()) << "11 px away";

  // Pinned: the callout takes the sign's place and carries the fixes.
  editor.markers.pinnedMarker = "diag2lane-width";
  editor.mousePos = vec2(5.0f);
  frame();
  EXPECT_FALSE(colour().near(sign, 2.0f));
  ASSERT_EQ(editor.markers.mapMarkers.size(), 1u);
  // The reference points into the marker list, so no frame may be drawn while it is in use.
  const MapMarker& card = editor.markers.mapMarkers[0];
  EXPECT_EQ(card.key, "diag2lane-width");
  EXPECT_TRUE(card.pinned);
  EXPECT_FALSE(card.junctionBadge);
  EXPECT_EQ(card.text, "Too narrow here.");
  ASSERT_EQ(card.actions.size(), 1u);
  EXPECT_EQ(card.actions[0].label, "Make it 3 m wide");
}

TEST_F(ValidationWindowTest, AClickPinsAMarkerAndASecondOrOneElsewhereUnpins) {
  editor.showValidation = true;
  keep(reportOf({finding(1, "w", "Here.", vec3(30.0f, 0.0f, 20.0f))}));
  frame();
  ASSERT_EQ(editor.markers.badgeHits.size(), 1u);
  const vec2 q(editor.markers.badgeHits[0].x, editor.markers.badgeHits[0].y);
  const auto clickAt = [&](vec2 at) {
    editor.mousePos = at;
    ImGuiIO& io = ImGui::GetIO();
    moveTo(at);
    // ImGui reports a click when the button goes from up to down between two frames, so a frame
    // with the button up comes first.
    io.MouseDown[0] = false;
    frame();
    io.MouseDown[0] = true;
    bool taken = false;
    // The badge is asked inside the frame that sees the press, after drawFrame() has laid out the
    // markers it is tested against.
    frame([&] {
      drawFrame();
      taken = editor.clickMapBadge();
    });
    io.MouseDown[0] = false;
    frame();
    return taken;
  };
  EXPECT_TRUE(clickAt(q + vec2(3.0f, 0.0f)));
  EXPECT_EQ(editor.markers.pinnedMarker, "diag0w");
  EXPECT_TRUE(clickAt(q));
  EXPECT_EQ(editor.markers.pinnedMarker, "");
  EXPECT_TRUE(clickAt(q));
  // Eleven pixels off is outside the marker: the click is not taken, yet it clears the pin set
  // just before.
  EXPECT_FALSE(clickAt(q + vec2(11.0f, 0.0f)));
  EXPECT_EQ(editor.markers.pinnedMarker, "");
}

TEST_F(ValidationWindowTest, CheckAgainRunsWithLiveOffAndTheMenuRunsADeepCheck) {
  editor.showValidation = true;
  editor.validationPanel.liveValidation = false;
  frame();
  ASSERT_EQ(editor.validation.warnings, 0);
  editor.network.findRoad(6)->profile.lanes[1].width = 2.4f;
  editor.markRoadDirty(6);
  // The lane was written directly, so the edit is also counted by hand, as a change the window
  // could notice.
  ++editor.editCounter;
  frame();
  EXPECT_EQ(editor.validation.warnings, 0) << "Live off: the list stays";
  ASSERT_TRUE(clickItem("Validation/Check again"));
  EXPECT_EQ(editor.validation.warnings, 1);
  EXPECT_FALSE(editor.validation.deep);

  // With the window closed, the menu entry has to open it as well as run the check.
  editor.showValidation = false;
  withMenus = true;
  frame();
  ASSERT_TRUE(openMenu("Check"));
  ASSERT_TRUE(clickEntry("Deep check now (OpenDRIVE)"));
  EXPECT_TRUE(editor.showValidation);
  EXPECT_TRUE(editor.validation.deep);
  frame();
  EXPECT_TRUE(shows("Deepcheck,")) << drawn();
}

// The notes of the import that made the document stand above the findings,
// open, until another document comes.
TEST_F(ValidationWindowTest, AnImportsNotesStandAboveTheFindings) {
  editor.showValidation = true;
  editor.importNotes = {"direct junction 5: connection 2 joins road 1 to itself; it is left out",
                        "road 7 skipped: height 2e+06 m is beyond \u00b11000000 m"};
  keep(reportOf({finding(1, "w-code", "Warned here.", vec3(0.0f))}));
  frame();
  const std::string text = drawn();
  EXPECT_TRUE(shows("Importnotes(2)")) << text;
  EXPECT_TRUE(shows("joinsroad1toitself;itisleftout")) << text;
  // Positions in the drawn text follow the drawing order, so the smaller one was drawn first.
  EXPECT_LT(text.find("Importnotes(2)"), text.find("Warnedhere.")) << text;

  editor.closeDocument();
  editor.showValidation = true;
  keep(reportOf({}));
  frame();
  EXPECT_FALSE(shows("Importnotes")) << drawn();
}
