// The tile menu, the Rename and Move to Trash modals and the Add map to
// project modal of the start screen.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "kit/ui/fonts.h"
#include "kit/ui/icons.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/widgets.h"
#include "shell/shell_services.h"
#include "shell/user_paths.h"
#include "startmenu/library_actions.h"
#include "startmenu/ui/start_menu.h"
#include "startmenu/ui/start_menu_style.h"

namespace tarvane {

namespace {

// This replaces the summary line on a picker row whose file is the open document, and such a row
// can't be picked either.
constexpr const char* kBusyRowText = "open in the editor - close it first";

// The Rename and Move to Trash modals: no title bar, centred at 40 % of the
// viewport's height when they open, as high as their content.
bool beginTileModal(const char* name, float width) {
  // The caller must call EndPopup after a true result and must not after a false one. The padding
  // is pushed only around BeginPopupModal, which reads it, so there is nothing for the caller to
  // pop in either case.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.4f),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // A height of 0 lets ImGui fit the window to its content on each frame, while the width stays
  // fixed. The button rows in the modals count on that width and on the 24 pixel side padding.
  ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24.0f, 20.0f));
  const bool open = ImGui::BeginPopupModal(name, nullptr,
                                           ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
  ImGui::PopStyleVar();
  return open;
}

// Only the document's side is made canonical here, so path must already be in canonical form or
// the comparison fails. With no document open the result is false, whatever documentPath still
// holds.
bool isOpenDocument(const MenuState& state, const std::string& path) {
  return state.documentOpen && canonicalPath(state.documentPath) == path;
}

void disabledLabel(const char* text) {
  // The text wraps only if the caller has pushed a wrap position, as the Move to Trash modal does.
  // Otherwise it runs on in one line.
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

}  // namespace

bool StartMenu::addMapToProject(const std::string& mapPath, const std::string& projectFolder,
                                std::string* error) {
  // The qualifier is needed: inside the class the bare name finds this member, which hides the
  // free function and doesn't take the config.
  return tarvane::addMapToProject(*config, mapPath, projectFolder, error);
}

// The popup "ctx" must have been opened by the caller at the same ImGui ID level. Items that lead
// to a modal only store their target and raise a request flag. OpenPopup called in here would
// build its ID from this popup's ID stack, and the modal functions would not find it.
void StartMenu::tileMenu(const LibraryEntry& entry, const MenuState& state) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 7.0f));
  if (ImGui::BeginPopup("ctx")) {
    const FrameColours c = frameColours();
    // While the entry is the open document, adding, renaming and trashing are greyed out. Open,
    // Show in Finder and Duplicate stay available.
    const bool busy = isOpenDocument(state, entry.path);
    styledText(uiFonts().semiBold, 14.0f, c.text, "%s", entry.name.c_str());
    ImGui::Separator();
    // "Enter" is only text at the right of the item. ImGui's MenuItem does not handle the key.
    if (ImGui::MenuItem("Open", "Enter")) pendingAction = AppAction{ActionOpen, entry.path};
    if (ImGui::MenuItem("Show in Finder")) revealInExplorer(entry.path);
    ImGui::Separator();
    if (!entry.isProject) {
      // Only a map that looseMaps still lists can be added, so a map that already belongs to a
      // project gets a disabled item.
      bool loose = false;
      for (const LibraryEntry* m : looseMaps()) loose = loose || m->path == entry.path;
      if (ImGui::MenuItem("Add to project...", nullptr, false, !busy && loose)) {
        // The map is chosen in advance and the project left open. The modal can't confirm until
        // both selections are filled.
        addMapSelection = entry.path;
        addProjectSelection.clear();
        addNewProjectName[0] = '\0';
        addMapRequested = true;
      }
    } else if (ImGui::MenuItem("Add a map...", nullptr, false, !busy)) {
      // This is the reverse case: the project is chosen in advance and the map is left for the
      // user to pick.
      addMapSelection.clear();
      addNewProjectName[0] = '\0';
      addProjectSelection = entry.path;
      addMapRequested = true;
    }
    // The lists are being drawn from: they are scanned again at the start
    // of the next frame, not in the middle of this one.
    if (ImGui::MenuItem("Duplicate")) {
      const LibraryActionResult r = duplicateEntry(entry);
      toast(r.message, r.isError);
      // A scan time this far in the past makes the next scan due at once.
      lastScan = -1e9;
    }
    if (ImGui::MenuItem("Rename...", nullptr, false, !busy)) {
      // The modal runs in later frames, when the menu is gone, and works from this stored pair.
      // Rename and Move to Trash share the pair, so path and kind must be set together.
      tileTarget = entry.path;
      tileTargetIsProject = entry.isProject;
      copyText(renameBuffer, sizeof renameBuffer, entry.name);
      renameRequested = true;
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Remove from recent", nullptr, false, inRecentList(*config, entry.path))) {
      removeFromRecent(*config, entry.path);
      // The trash item below still reads entry, which is another reason not to rebuild the lists
      // at this point.
      lastScan = -1e9;
    }
    // The colour is pushed whether or not the item is enabled, so the single pop below always
    // matches it.
    ImGui::PushStyleColor(ImGuiCol_Text, busy ? c.muted : themeColours().danger);
    if (ImGui::MenuItem("Move to Trash...", nullptr, false, !busy)) {
      tileTarget = entry.path;
      tileTargetIsProject = entry.isProject;
      trashRequested = true;
    }
    ImGui::PopStyleColor();
    ImGui::EndPopup();
  }
  // Both paddings were pushed before BeginPopup so that the popup's window takes them up. They are
  // popped here, outside the if, because they were pushed even when the menu is closed.
  ImGui::PopStyleVar(2);
}

// Each request flag is turned into an OpenPopup once and cleared at once; left set, it would
// reopen the modal after every close. Opening and beginning happen at the same ID level, so both
// calls mean the same popup.
void StartMenu::renameAndTrashModals() {
  if (renameRequested) {
    ImGui::OpenPopup("Rename");
    renameRequested = false;
  }
  if (trashRequested) {
    ImGui::OpenPopup("Move to Trash");
    trashRequested = false;
  }
  const FrameColours c = frameColours();
  const UiFonts& fonts = uiFonts();

  if (beginTileModal("Rename", 440.0f)) {
    styledText(fonts.bold, 20.0f, c.text, "%s",
               tileTargetIsProject ? "Rename project" : "Rename map");
    ImGui::Dummy(ImVec2(1.0f, 6.0f));
    // Focus is set only in the frame the modal appears. Set on each frame, it would pull the
    // keyboard back to the field all the time.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool entered = ImGui::InputText("##name", renameBuffer, sizeof renameBuffer,
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Dummy(ImVec2(1.0f, 8.0f));
    // This aligns the two buttons to the right: 440 - 24 - 100 - 8 - 110 puts Cancel at x = 198,
    // and Rename then ends at 416, the inner edge of the padding. A changed button width must be
    // changed here too.
    ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 24.0f - 100.0f - 8.0f - 110.0f);
    bool close = iconButton("cancel", IconBack, "Cancel", ImVec2(100.0f, 34.0f)) ||
                 keyPressedOnce(GLFW_KEY_ESCAPE);
    ImGui::SameLine(0.0f, 8.0f);
    // The field has the keyboard: Enter anywhere in the modal is Enter in it.
    const bool run = iconButton("ok", IconPencil, "Rename", ImVec2(110.0f, 34.0f), ButtonAccent) ||
                     entered || keyPressedOnce(GLFW_KEY_ENTER) || keyPressedOnce(GLFW_KEY_KP_ENTER);
    // Cancel or Escape wins when both come in the same frame.
    if (run && !close) {
      // The result steers the modal: done selects the entry under its new path and rescans, and
      // keepOpen leaves the modal up with the typed name still in renameBuffer for another try.
      const LibraryActionResult r =
          renameEntry(*config, tileTarget, tileTargetIsProject, renameBuffer);
      if (!r.message.empty()) toast(r.message, r.isError);
      if (r.done) {
        selectedPath = r.path;
        rescan();
      }
      close = !r.keepOpen;
    }
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }

  if (beginTileModal("Move to Trash", 460.0f)) {
    const std::string shown = trashShownName(tileTarget, tileTargetIsProject);
    styledText(fonts.bold, 20.0f, c.text, "Move \"%s\" to the Trash?", shown.c_str());
    ImGui::Dummy(ImVec2(1.0f, 4.0f));
    // A wrap position of 0 wraps at the window's content edge.
    ImGui::PushTextWrapPos(0.0f);
    disabledLabel(tileTargetIsProject ? "The project folder and all maps inside it are moved to "
                                        "the Trash. You can restore them from there."
                                      : "The map file is moved to the Trash. You can restore it "
                                        "from there.");
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(1.0f, 8.0f));
    ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 24.0f - 100.0f - 8.0f - 150.0f);
    // Unlike the Rename modal, this one does not poll the Enter key itself, so a stray Enter is
    // not taken as consent.
    bool close = iconButton("cancel", IconBack, "Cancel", ImVec2(100.0f, 34.0f)) ||
                 keyPressedOnce(GLFW_KEY_ESCAPE);
    ImGui::SameLine(0.0f, 8.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.86f, 0.30f, 0.26f, 1.0f));
    const bool move = iconButton("trash", IconBin, "Move to Trash", ImVec2(150.0f, 34.0f));
    ImGui::PopStyleColor();
    if (move && !close) {
      // The modal closes whether or not the move worked, and a failure is told by the toast alone.
      // The selection is cleared only on success, as its path may no longer exist.
      const LibraryActionResult r = trashEntry(*config, tileTarget, tileTargetIsProject);
      toast(r.message, r.isError);
      if (r.done) {
        selectedPath.clear();
        rescan();
      }
      close = true;
    }
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

// Draws one row by hand over an invisible button and returns true when it is clicked while
// enabled. A null entry makes the New project row, with a plus sign instead of a thumbnail and the
// title as its ID. Other rows use their path as ID, so two entries of the same name don't clash.
bool StartMenu::pickerRow(const LibraryEntry* entry, const char* title, const std::string& subtitle,
                          bool selected, bool enabled) {
  const FrameColours c = frameColours();
  const UiFonts& fonts = uiFonts();
  ImGui::PushID(entry ? entry->path.c_str() : title);
  // The position is read before the button is placed, because the button moves the cursor on. All
  // drawing below is relative to it: for a row at y = 100 the thumbnail box spans 106 to 152, the
  // title 110 to 130 and the subtitle 132 to 150.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::InvisibleButton("##row", ImVec2(w, 58.0f));
  ImGui::EndDisabled();
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + w, p.y + 58.0f);
  if (selected)
    list->AddRectFilled(p, q, u32(c.strong));
  else if (hovered && enabled)
    list->AddRectFilled(p, q, u32(c.raised));
  const ImVec2 box(p.x + 6.0f, p.y + 6.0f), boxEnd(p.x + 80.0f, p.y + 52.0f);
  if (entry) {
    const ImU32 paper = u32(lineworkColour(entry->isProject ? ImVec4(0.94f, 0.955f, 0.975f, 1.0f)
                                                            : ImVec4(0.985f, 0.99f, 1.0f, 1.0f)));
    const MapSummary& summary = summaries.get(entry->path, entry->isProject);
    // Until the summary is ready, 0 is passed in place of its texture.
    drawThumbnail(list, summary.ready ? summary.texture : 0, summary.width, summary.height, box,
                  boxEnd, paper);
  } else {
    list->AddRectFilled(box, boxEnd, u32(themeColours().panel));
    drawIcon(list, IconPlus, ImVec2((box.x + boxEnd.x) * 0.5f, (box.y + boxEnd.y) * 0.5f), 18.0f,
             u32(selected ? c.base : c.text), 2.0f);
  }
  // Selection is tested first, because the base colour is needed on the strong fill even when the
  // row has become disabled.
  const ImVec4 titleColour = selected ? c.base : enabled ? c.text : c.faint;
  ImVec4 subtitleColour = selected ? c.base : c.muted;
  subtitleColour.w *= 0.85f;
  clippedText(list, fonts.semiBold, 15.0f, ImVec2(boxEnd.x + 12.0f, p.y + 10.0f),
              ImVec2(q.x - 8.0f, p.y + 30.0f), u32(titleColour), title);
  clippedText(list, fonts.regular, 13.0f, ImVec2(boxEnd.x + 12.0f, p.y + 32.0f),
              ImVec2(q.x - 8.0f, p.y + 50.0f), u32(subtitleColour), subtitle);
  ImGui::PopID();
  return clicked && enabled;
}

// Two lists are picked from independently, and the choices are kept as paths in addMapSelection
// and addProjectSelection, so they last from frame to frame. In the second, "+" is not a path but
// stands for a project still to be created.
void StartMenu::addMapModal(const MenuState& state) {
  if (addMapRequested) {
    ImGui::OpenPopup("Add map to project");
    addMapRequested = false;
  }
  // When the modal is closed, beginStartModal has already undone its styles, so this return must
  // not call endStartModal.
  if (!beginStartModal("Add map to project", 820.0f)) return;
  const FrameColours c = frameColours();
  const UiFonts& fonts = uiFonts();
  styledText(fonts.bold, 24.0f, c.text, "Add a map to a project");
  ImGui::PushTextWrapPos(0.0f);
  styledText(fonts.regular, 15.0f, c.muted, "%s",
             "The map moves into the project folder and is placed next to the project's other "
             "maps. Its original file goes to the Trash, so it isn't in two places.");
  ImGui::PopTextWrapPos();

  // At the full width of 820, the padding of 28 on each side leaves 764, and (764 - 16) / 2 gives
  // columns of 374.
  const float column = (ImGui::GetContentRegionAvail().x - 16.0f) * 0.5f;
  // These are pointers to entries held elsewhere, so nothing may rescan the library while the rows
  // are drawn.
  const std::vector<const LibraryEntry*> loose = looseMaps();
  ImGui::BeginGroup();
  disabledLabel("Map (not in a project yet)");
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6.0f, 6.0f));
  ImGui::BeginChild("maps", ImVec2(column, 330.0f), true);
  ImGui::PopStyleVar();
  if (loose.empty()) disabledLabel("Every map is already in a project.");
  for (const LibraryEntry* e : loose) {
    const bool busy = isOpenDocument(state, e->path);
    const std::string subtitle = busy ? kBusyRowText : summaries.get(e->path, false).line;
    if (pickerRow(e, e->name.c_str(), subtitle, e->path == addMapSelection, !busy)) {
      addMapSelection = e->path;
      // The new project's name follows the picked map while "+" is chosen, and is also filled in
      // when still empty. With an existing project chosen, a name already there is kept.
      if (addProjectSelection == "+" || addNewProjectName[0] == '\0')
        copyText(addNewProjectName, sizeof addNewProjectName, e->name);
    }
  }
  ImGui::EndChild();
  ImGui::EndGroup();
  ImGui::SameLine(0.0f, 16.0f);
  ImGui::BeginGroup();
  disabledLabel("Project");
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6.0f, 6.0f));
  ImGui::BeginChild("projects", ImVec2(column, 330.0f), true);
  ImGui::PopStyleVar();
  if (pickerRow(nullptr, "New project", "created in your Projects folder",
                addProjectSelection == "+", true))
    addProjectSelection = "+";
  for (const auto* list : {&library.projects, &library.otherRecent})
    for (const LibraryEntry& e : *list) {
      // The recent list can hold maps as well, which can't be a target here.
      if (!e.isProject) continue;
      const bool busy = isOpenDocument(state, e.path);
      const std::string subtitle = busy ? kBusyRowText : summaries.get(e.path, true).line;
      if (pickerRow(&e, e.name.c_str(), subtitle, e.path == addProjectSelection, !busy))
        addProjectSelection = e.path;
    }
  ImGui::EndChild();
  if (addProjectSelection == "+") {
    ImGui::SetNextItemWidth(column);
    ImGui::InputTextWithHint("##newproj", "New project name", addNewProjectName,
                             sizeof addNewProjectName);
  }
  ImGui::EndGroup();

  // The open document can be neither side, even when chosen before it opened.
  const bool valid = !addMapSelection.empty() && !addProjectSelection.empty() &&
                     !isOpenDocument(state, addMapSelection) &&
                     !isOpenDocument(state, addProjectSelection) &&
                     (addProjectSelection != "+" || !sanitizeFileName(addNewProjectName).empty());
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
  ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 28.0f - 110.0f - 8.0f - 170.0f);
  bool close = iconButton("cancel", IconBack, "Cancel", ImVec2(110.0f, 38.0f)) ||
               keyPressedOnce(GLFW_KEY_ESCAPE);
  ImGui::SameLine(0.0f, 8.0f);
  ImGui::BeginDisabled(!valid);
  const bool add =
      iconButton("add", IconTick, "Add to project", ImVec2(170.0f, 38.0f), ButtonAccent);
  ImGui::EndDisabled();
  // On failure the modal stays open with both choices kept. On success the Projects page is shown
  // with the result selected.
  if (add && valid && !close) {
    const LibraryActionResult r =
        addMapToProjectAction(*config, addMapSelection, addProjectSelection, addNewProjectName);
    toast(r.message, r.isError);
    if (r.done) {
      selectedPath = r.path;
      setPage(PageProjects);
      close = true;
    }
  }
  if (close) ImGui::CloseCurrentPopup();
  endStartModal();
}

}  // namespace tarvane
