/*
 * Draws the settings page of the start menu and writes the user's choices back to the settings
 * they were read from. pageSettings lets its widgets edit config->settings in place, gathers their
 * results in one flag and saves at the end if something changed. privacySection saves for itself,
 * because a changed consent also has to reach the usage code at once. A new theme choice is
 * applied immediately and raises themeRevision, which StartMenu::followLook compares to learn that
 * its pictures must be drawn again.
 */
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "kit/ui/fonts.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "online/usage.h"
#include "online/web_api.h"
#include "render/asset_catalog.h"
#include "shell/shell_services.h"
#include "shell/user_paths.h"
#include "startmenu/library.h"
#include "startmenu/ui/start_menu.h"
#include "startmenu/ui/start_menu_style.h"

namespace tarvane {

namespace {

void settingsHeading(const char* text) {
  ImGui::Dummy(ImVec2(1.0f, 6.0f));
  styledText(uiFonts().semiBold, 17.0f, frameColours().text, "%s", text);
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
}

// The checks on indent are needed because ImGui reads an indent of 0 as its default indent width,
// so a plain call would shift a note that asked for none.
void settingsNote(const char* text, float indent) {
  const FrameColours c = frameColours();
  if (indent > 0.0f) ImGui::Indent(indent);
  ImGui::PushStyleColor(ImGuiCol_Text, c.muted);
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
  if (indent > 0.0f) ImGui::Unindent(indent);
}

// "Dark" and "Light" side by side; true when the one not current was clicked,
// which then is the value.
bool darkLightButtons(const char* scope, bool& dark) {
  const FrameColours c = frameColours();
  bool changed = false;
  // The page shows this pair twice with the same two labels, so scope keeps the ids of the two
  // pairs apart.
  ImGui::PushID(scope);
  const char* labels[2] = {"Dark", "Light"};
  for (int i = 0; i < 2; ++i) {
    if (i > 0) ImGui::SameLine(0.0f, 0.0f);
    // For i = 0 this is true when dark is set, for i = 1 when it is not, so exactly one button is
    // drawn as current.
    const bool current = dark == (i == 0);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(labels[i], ImVec2(150.0f, 32.0f));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec4 fill = current ? (hovered ? c.text : c.strong) : (hovered ? c.hover : c.raised);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(at, ImVec2(at.x + 150.0f, at.y + 32.0f), u32(fill));
    const ImVec2 size = ImGui::CalcTextSize(labels[i]);
    list->AddText(ImVec2(at.x + (150.0f - size.x) * 0.5f, at.y + (32.0f - size.y) * 0.5f),
                  u32(current ? c.base : c.text), labels[i]);
    // A click on the button that is already current reports no change, which spares the caller a
    // needless theme switch and save.
    if (clicked && !current) {
      dark = i == 0;
      changed = true;
    }
  }
  ImGui::PopID();
  return changed;
}

// One online feature's switch: the value saved at once as 1 or 0.
bool consentRow(const char* id, const char* label, const char* description, int32_t& value) {
  // Any number other than 1 shows as unticked, and it stays as it is until the user clicks; only
  // then does it become 1 or 0.
  bool on = value == 1;
  if (!checkOption(id, label, description, &on)) return false;
  value = on ? 1 : 0;
  return true;
}

}  // namespace

void StartMenu::pageSettings() {
  const FrameColours c = frameColours();
  const UiFonts& fonts = uiFonts();
  Settings& s = config->settings;
  bool changed = false;

  styledText(fonts.bold, 30.0f, c.text, "Settings");
  styledText(fonts.regular, 15.0f, c.muted, "Preferences are saved automatically.");
  ImGui::Dummy(ImVec2(1.0f, 10.0f));
  // Limits wrapped text to 640 px, or to the room there is in a narrower window. It stays in force
  // for privacySection too and is popped at the end of the page.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() +
                         std::min(ImGui::GetContentRegionAvail().x, 640.0f));

  settingsHeading("Appearance");
  ImGui::TextDisabled("Theme");
  if (darkLightButtons("theme", s.darkMode)) {
    // applyTheme takes both flags, so each of the two switches passes the other one's present
    // value along. The raised revision makes followLook redraw the illustrations and renew the
    // summaries and template previews on the next draw.
    applyTheme(s.darkMode, s.blueprintDark);
    ++s.themeRevision;
    changed = true;
  }
  ImGui::TextDisabled("Linework (the Linework look in 2D and 3D, the project view and previews)");
  if (darkLightButtons("bp", s.blueprintDark)) {
    applyTheme(s.darkMode, s.blueprintDark);
    ++s.themeRevision;
    changed = true;
  }
  styledText(nullptr, 0.0f, c.muted, "%s",
             s.blueprintDark ? "Light lines on black paper." : "Dark lines on white paper.");

  // The width of a checkbox's square plus the gap before its label, so that the notes below line
  // up with the label and not with the square.
  const float checkWidth = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
  settingsHeading("Saving");
  changed |= ImGui::Checkbox("Autosave every minute", &s.autosave);
  settingsNote(
      "Unsaved changes are kept in a recovery file, so nothing is lost if Tarvane closes "
      "unexpectedly. Your map file is only written when you save.",
      checkWidth);

  settingsHeading("Viewport");
  changed |= ImGui::Checkbox("Shadows", &s.shadows);
  ImGui::Dummy(ImVec2(1.0f, 4.0f - ImGui::GetStyle().ItemSpacing.y));
  changed |= ImGui::Checkbox("Editing grid", &s.grid);
  ImGui::Dummy(ImVec2(1.0f, 4.0f - ImGui::GetStyle().ItemSpacing.y));
  changed |= ImGui::Checkbox("Props & road furniture", &s.showProps);
  // Without this flag ImGui applies a slider's range to dragging but lets a number typed in after
  // Ctrl+click go beyond it.
  const ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;
  ImGui::SetNextItemWidth(260.0f);
  changed |= sliderFloat("Fog", &s.fog, 0.0f, 4.0f, "%.2f", clamp);
  ImGui::SetNextItemWidth(260.0f);
  changed |= sliderFloat("Sun direction", &s.sunAzimuth, 0.0f, 360.0f, "%.0f deg", clamp);
  ImGui::SetNextItemWidth(260.0f);
  changed |= sliderFloat("Sun height", &s.sunElevation, 3.0f, 89.0f, "%.0f deg", clamp);

  settingsHeading("Asset library");
  changed |=
      ImGui::Checkbox("Include asset packs without a verified license", &s.allowUnverifiedAssets);
  settingsNote(
      "By default Tarvane only loads models whose license allows use in commercial work and "
      "redistribution. Enable this for models you added yourself and know you may use. Takes "
      "effect after restarting Tarvane.",
      checkWidth);
  const std::vector<std::string> skipped = AssetCatalog::skippedPacks();
  if (!skipped.empty()) {
    ImGui::TextDisabled("Currently not loaded:");
    for (const std::string& folder : skipped)
      bulletLine("%s",
                 folder.empty() ? "Loose files directly in the assets folder" : folder.c_str());
  }

  privacySection();

  settingsHeading("Storage");
  storageRow("Maps", config->paths.maps);
  storageRow("Projects", config->paths.projects);
  storageRow("App data", config->paths.support);
  if (iconButton("clearcache", IconBin, "Clear preview cache", ImVec2(0.0f, 32.0f))) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The paths are collected before the first removal, because it is unspecified whether a
    // directory iterator notices entries deleted while it runs.
    std::vector<fs::path> entries;
    // A listing that fails stops the clearing there; a missing folder lists nothing.
    for (fs::directory_iterator it(config->paths.previews, ec), end; !ec && it != end;
         it.increment(ec))
      entries.push_back(it->path());
    for (const fs::path& entry : entries) {
      // Each entry gets its own error code, so one that cannot be removed neither throws nor keeps
      // the rest from being tried.
      std::error_code removeError;
      fs::remove_all(entry, removeError);
    }
    toast("Preview cache cleared", false);
  }
  ImGui::PopTextWrapPos();
  // One save per frame at most for the widgets above, however many of them reported a change.
  if (changed) config->saveSettings();
}

void StartMenu::privacySection() {
  const FrameColours c = frameColours();
  const UiFonts& fonts = uiFonts();
  Settings& s = config->settings;
  settingsHeading("Privacy and online features");
  styledText(fonts.regular, 13.5f, c.muted, "Nothing is sent unless you switch it on below.");
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
  settingsNote(
      "Tarvane can check for updates, send usage statistics (your system, graphics card and "
      "driver, screens, which tools and exports are used how often, how fast it runs) and send "
      "crash reports (what it was doing when it closed, with the end of its log). Usage "
      "statistics never include your maps or file names.",
      0.0f);
  bool switched = false, switchedOn = false;
  // Runs one switch and notes two things: whether any was changed, and whether a changed one was
  // turned on. Turning a feature off sets only the first.
  const auto row = [&](const char* id, const char* label, const char* description, int32_t& value) {
    if (!consentRow(id, label, description, value)) return;
    switched = true;
    switchedOn |= value == 1;
  };
  row("updatecheck", "Check for updates", "Asks the web API for the latest release at each start.",
      s.updateCheck);
  row("usagestats", "Send usage statistics",
      "The counts and computer details shown under \"Show what is sent\", a few seconds after "
      "each start.",
      s.usageStats);
  row("crashreports", "Send crash reports",
      "After a crash, what Tarvane was doing and the end of its log, which may name the files "
      "that were open.",
      s.crashReports);
  if (switched) {
    // The order matters: the choice is stored and handed to the usage code before the sender may
    // start. Switching something off saves and passes on the consent but does not start the
    // sender.
    config->saveSettings();
    setUsageConsent(s);
    if (switchedOn && (s.updateCheck == 1 || s.usageStats == 1)) startUsageSender(0.0);
  }
  // The label changes with the state, so the fixed id keeps this the same ImGui item.
  if (linkButton(showSentPreview ? "Hide what is sent" : "Show what is sent", "sentpreview"))
    showSentPreview = !showSentPreview;
  if (showSentPreview) {
    std::string text = usagePreviewText();
    // ImGui wants a writable buffer with its terminating zero counted, hence size() + 1; the
    // read-only flag keeps it from editing the text, which is made anew each frame.
    ImGui::InputTextMultiline("##pending", text.data(), text.size() + 1,
                              ImVec2(std::min(ImGui::GetContentRegionAvail().x, 620.0f), 200.0f),
                              ImGuiInputTextFlags_ReadOnly);
  }
  if (linkButton("Privacy policy")) openWithShell(kPrivacyPage);
}

void StartMenu::storageRow(const char* label, const std::string& folder) {
  // Every row has a link labelled "Show", and the row's own label keeps their ids apart.
  ImGui::PushID(label);
  const float left = ImGui::GetCursorPosX();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine(left + 160.0f);
  // The shortened path is for display; the link below hands the full folder on.
  ImGui::TextDisabled("%s", homeRelativePath(folder).c_str());
  ImGui::SameLine();
  if (linkButton("Show")) revealInExplorer(folder);
  ImGui::PopID();
}

}  // namespace tarvane
