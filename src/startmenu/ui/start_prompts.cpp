/*
 * Puts prompt cards on the start screen, for autosaved changes that can be restored and for a
 * newer release, and hands over crash reports left by earlier runs. Both cards use the same pair
 * of helpers: the first paints the card and returns where it lies, the caller places its buttons
 * on top, and the second moves the layout below it. Restore and Discard only leave an action in
 * pendingAction, while Download opens a page directly. The crash report step draws nothing and
 * does its work once per StartMenu.
 */
#include <imgui.h>

#include <filesystem>
#include <string>

#include "diag/crash.h"
#include "diag/version.h"
#include "editor/ui_text.h"
#include "kit/ui/fonts.h"
#include "kit/ui/icons.h"
#include "kit/ui/widgets.h"
#include "online/usage.h"
#include "online/web_api.h"
#include "shell/shell_services.h"
#include "startmenu/ui/start_menu.h"
#include "startmenu/ui/start_menu_style.h"

namespace tarvane {

namespace {

constexpr size_t kMaxCrashUploads = 3;
constexpr size_t kNotesBytes = 110;

// The card of a start-up prompt; returns its top-left corner and width for
// the buttons. The cursor ends 64 px below its top plus 14 px of space,
// once endPromptCard has run.
ImVec2 beginPromptCard(int icon, const std::string& title, const std::string& line, float& width) {
  const FrameColours c = frameColours();
  const UiFonts& fonts = uiFonts();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  width = ImGui::GetContentRegionAvail().x;
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImVec4 shade = c.strong;
  shade.w = 0.12f;
  // Draw list calls paint at absolute positions and leave the layout cursor alone, so the card
  // comes first and buttons submitted later land on top of it.
  list->AddRectFilled(at, ImVec2(at.x + width, at.y + 64.0f), u32(shade));
  list->AddRectFilled(at, ImVec2(at.x + 4.0f, at.y + 64.0f), u32(c.strong));
  drawIcon(list, icon, ImVec2(at.x + 30.0f, at.y + 32.0f), 20.0f, u32(c.strong), 1.7f);
  list->AddText(faceOr(fonts.semiBold), 15.0f, ImVec2(at.x + 54.0f, at.y + 13.0f), u32(c.text),
                title.c_str());
  list->AddText(faceOr(fonts.regular), 13.5f, ImVec2(at.x + 54.0f, at.y + 34.0f), u32(c.muted),
                line.c_str());
  return at;
}

// The buttons have moved the cursor, so it is set again from the card's corner; the Dummy is a
// real item, which makes the window's content height include the card.
void endPromptCard(ImVec2 at) {
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 64.0f));
  ImGui::Dummy(ImVec2(1.0f, 14.0f));
}

}  // namespace

// The flag is set only after the consent test passes; set earlier, a first frame without consent
// would use up the single attempt.
void StartMenu::sendPendingCrashReports() {
  if (crashReportsChecked) return;
  // Until the user switches crash reports on, the reports wait in the crash
  // folder; the step runs on the first frame after that.
  if (!onlineFeatureAllowed(FeatureCrashReports)) return;
  crashReportsChecked = true;
  pendingCrashReports = listCrashReports();
  // Reports past the limit are marked handled without being sent: of five, indices 3 and 4. This
  // must precede the resize, which drops their names.
  for (size_t i = kMaxCrashUploads; i < pendingCrashReports.size(); ++i)
    markCrashHandled(pendingCrashReports[i]);
  if (pendingCrashReports.size() > kMaxCrashUploads) pendingCrashReports.resize(kMaxCrashUploads);
  for (const std::string& report : pendingCrashReports) {
    sendCrashReport(report, {});
    markCrashHandled(report);
  }
  pendingCrashReports.clear();
}

void StartMenu::recoveryCard() {
  int32_t discarded = -1;
  for (size_t i = 0; i < library.recoveries.size(); ++i) {
    const Library::Recovery& recovery = library.recoveries[i];
    const std::string name =
        recovery.documentPath.empty()
            ? std::string("an unsaved map")
            : "\"" + std::filesystem::path(recovery.documentPath).stem().string() + "\"";
    // The index in the ID keeps the equally named buttons of several cards apart.
    ImGui::PushID(("recovery" + std::to_string(i)).c_str());
    float width = 0.0f;
    const ImVec2 at =
        beginPromptCard(IconClock, "Unsaved changes can be restored",
                        std::string(kProductName) + " closed before " + name +
                            " was saved. Autosaved " + relativeTime(recovery.time) + ".",
                        width);
    ImGui::SetCursorScreenPos(ImVec2(at.x + width - 230.0f, at.y + 15.0f));
    if (iconButton("recover", IconBack, "Restore", ImVec2(110.0f, 34.0f), ButtonAccent))
      pendingAction = AppAction{ActionRestore, recovery.mapFile};
    ImGui::SetCursorScreenPos(ImVec2(at.x + width - 230.0f + 118.0f, at.y + 15.0f));
    if (iconButton("discard", IconBin, "Discard", ImVec2(104.0f, 34.0f), ButtonPlain)) {
      pendingAction = AppAction{ActionDiscardRecovery, recovery.mapFile};
      // Only noted here, since erasing inside the loop would invalidate the recovery reference and
      // shift the indices; -1 means nothing was discarded.
      discarded = int32_t(i);
    }
    endPromptCard(at);
    ImGui::PopID();
  }
  if (discarded >= 0) library.recoveries.erase(library.recoveries.begin() + discarded);
}

void StartMenu::updateCard() {
  const UpdateInfo release = latestRelease();
  // Returning before any layout call leaves no gap on the page when there is nothing to offer.
  if (release.version.empty() || !isNewerVersion(release.version)) return;
  float width = 0.0f;
  const std::string line = release.notes.empty() ? std::string("You have ") + kVersionText + "."
                                                 : utf8Prefix(release.notes, kNotesBytes);
  const ImVec2 at = beginPromptCard(
      IconChevronUp, std::string(kProductName) + " " + release.version + " is available", line,
      width);
  ImGui::SetCursorScreenPos(ImVec2(at.x + width - 150.0f, at.y + 15.0f));
  // Only a secure page of the answer is opened; anything else gets ours.
  if (iconButton("getupdate", IconChevronDown, "Download", ImVec2(130.0f, 34.0f), ButtonAccent))
    openWithShell(release.url.rfind("https://", 0) == 0 ? release.url : kDownloadPage);
  endPromptCard(at);
}

}  // namespace tarvane
