// The New map and New project modals of the start screen, and the Import
// modal that stands in for the file dialog where the desktop has none.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "editor/import_path.h"
#include "geometry/terrain_gen.h"
#include "kit/ui/fonts.h"
#include "kit/ui/icons.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "shell/file_dialogs.h"
#include "shell/user_paths.h"
#include "startmenu/new_document.h"
#include "startmenu/ui/start_menu.h"
#include "startmenu/ui/start_menu_style.h"

namespace tarvane {

namespace {

// A section's caption on a line of its own, space pixels below the last item.
void modalSection(const char* label, float space) {
  // Item spacing is added on both sides of the dummy. With the 8 pixels set by beginStartModal, a
  // space of 6 puts the label 8 + 6 + 8 = 22 pixels below the last item.
  ImGui::Dummy(ImVec2(1.0f, space));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextUnformatted(label);
  ImGui::PopStyleColor();
}

// A modal's title over its wrapped description.
void modalHeading(const char* title, float descriptionSize, const char* description) {
  const FrameColours c = frameColours();
  const UiFonts& fonts = uiFonts();
  styledText(fonts.bold, 24.0f, c.text, "%s", title);
  ImGui::PushTextWrapPos(0.0f);
  styledText(fonts.regular, descriptionSize, c.muted, "%s", description);
  ImGui::PopTextWrapPos();
}

// The name field, focused as the modal appears; true on Enter in it.
bool modalNameField(const char* id, char* buffer, size_t capacity) {
  // Only the first frame takes the focus, so the user can move on to other fields afterwards.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10.0f, 8.0f));
  ImGui::SetNextItemWidth(-FLT_MIN);
  // The flag changes only the return value: the buffer still follows each edit, so the Create
  // buttons can read it without Enter.
  const bool entered = ImGui::InputText(id, buffer, capacity, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::PopStyleVar();
  return entered;
}

// The main Enter key and the one on the number pad are separate keys in GLFW.
bool enterPressed() { return keyPressedOnce(GLFW_KEY_ENTER) || keyPressedOnce(GLFW_KEY_KP_ENTER); }

// A size button; the chosen one filled in the strong text colour.
bool sizeButton(const char* label, bool chosen) {
  const FrameColours c = frameColours();
  if (chosen) {
    // Hovered and active get the same fill, so the chosen button doesn't change under the mouse.
    // The four pushes are matched by the pop of 4 below.
    ImGui::PushStyleColor(ImGuiCol_Button, c.strong);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, c.strong);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, c.strong);
    ImGui::PushStyleColor(ImGuiCol_Text, c.base);
  }
  const bool clicked = ImGui::Button(label, ImVec2(76.0f, 30.0f));
  if (chosen) ImGui::PopStyleColor(4);
  return clicked;
}

// The folder line of "Saved in" with its link; true when the link is clicked.
bool folderLine(const char* folder, const char* linkId) {
  // linkId keeps the "Change..." links apart, as their visible text is the same.
  ImGui::TextUnformatted(homeRelativePath(folder).c_str());
  ImGui::SameLine();
  return linkButton("Change...", linkId);
}

}  // namespace

// On true, the popup, one colour and two style variables are left pushed for endStartModal to
// undo. On false, all of it is undone here. So endStartModal must be called exactly once after
// true and never after false.
bool beginStartModal(const char* name, float maxWidth) {
  const FrameColours c = frameColours();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // The modal keeps at least 20 pixels free on either side: with a limit of 820, a viewport 800
  // wide gives 760 and one 1280 wide gives 820.
  ImGui::SetNextWindowSize(ImVec2(std::min(vp->Size.x - 40.0f, maxWidth), 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(28.0f, 24.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, 8.0f));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, isDarkTheme() ? c.sidebar : c.base);
  if (ImGui::BeginPopupModal(
          name, nullptr,
          ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove))
    return true;
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  return false;
}

void endStartModal() {
  ImGui::EndPopup();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
}

// Fills the box completely and crops what sticks out evenly on both sides, keeping the
// proportions. A 400 x 200 image in a 100 x 100 box gets scale max(0.25, 0.5) = 0.5. Then u is
// 0.25 and v is 0.5, so the middle half of the width is shown at full height.
void drawImageCover(ImDrawList* list, uint32_t texture, int32_t width, int32_t height, ImVec2 min,
                    ImVec2 max) {
  // Without a texture nothing is drawn and the caller's background stays. The size test also keeps
  // the divisions below from dividing by zero.
  if (texture == 0 || width <= 0 || height <= 0) return;
  const float w = max.x - min.x, h = max.y - min.y;
  const float scale = std::max(w / float(width), h / float(height));
  const float u = w / scale / float(width) * 0.5f, v = h / scale / float(height) * 0.5f;
  list->AddImage(ImTextureID(uintptr_t(texture)), min, max, ImVec2(0.5f - u, 0.5f - v),
                 ImVec2(0.5f + u, 0.5f + v));
}

// Called on each frame the New map modal is open. takeTemplatePreviewKey decides from the seed and
// extent whether to go on, which keeps the costly rendering of all presets out of ordinary frames.
void StartMenu::refreshTemplatePreviews() {
  const vec2 extent = newMapExtent(sizeChoice, vec2(customSize[0], customSize[1]));
  if (!takeTemplatePreviewKey(previewKey, variationSeed, extent)) return;
  for (int32_t i = 0; i < kTerrainPresetCount; ++i) {
    RgbaImage image = renderTemplatePreview(i, variationSeed, extent);
    ++templatePreviewRenders;
    if (config->settings.blueprintDark) image.flipLightness();
    // The previous handle goes in and the returned one takes its place. The size is stored with it
    // because drawImageCover needs it for the crop.
    templatePreviews[i] = uploadTexture(image, templatePreviews[i]);
    templatePreviewSizes[i][0] = image.width;
    templatePreviewSizes[i][1] = image.height;
  }
}

// Requests to create or close are gathered in two flags while the widgets are drawn and acted on
// once at the end, when all fields have their values for this frame.
void StartMenu::newMapModal() {
  if (newMapRequested) {
    ImGui::OpenPopup("New map");
    newMapRequested = false;
  }
  if (!beginStartModal("New map", 820.0f)) return;
  // This comes after the early return, so previews cost nothing while the modal is closed.
  refreshTemplatePreviews();
  const FrameColours c = frameColours();
  const ThemeColours& t = themeColours();
  const UiFonts& fonts = uiFonts();
  bool create = false;

  modalHeading("New map", 14.0f,
               "A single piece of land. Choose the terrain it starts with - you can sculpt "
               "everything later.");

  modalSection("Name", 8.0f);
  create |= modalNameField("##name", nameBuffer, sizeof nameBuffer);

  modalSection("Terrain", 4.0f);
  // Four tiles share the row with three gaps of 12, hence 36. At full width that is (764 - 36) / 4
  // = 182, and the preview is 112 high after rounding down. Whole numbers keep the tile edges on
  // pixels.
  const float tileWidth = std::floor((ImGui::GetContentRegionAvail().x - 36.0f) / 4.0f);
  const float previewHeight = std::floor(tileWidth * 0.62f);
  ImDrawList* list = ImGui::GetWindowDrawList();
  for (int32_t i = 0; i < kTerrainPresetCount; ++i) {
    // The first tile of each four skips SameLine and so starts a new row.
    if (i % 4 != 0) ImGui::SameLine(0.0f, 12.0f);
    ImGui::PushID(i);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // The extra 26 pixels take in the name under the preview, so a click on the name picks the
    // tile too.
    if (ImGui::InvisibleButton("##tpl", ImVec2(tileWidth, previewHeight + 26.0f)))
      terrainTemplate = i;
    const bool hovered = ImGui::IsItemHovered();
    // The first click of the pair has already chosen this tile, so the map is created from it.
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) create = true;
    const ImVec2 q(p.x + tileWidth, p.y + previewHeight);
    if (templatePreviews[i] == 0)
      list->AddRectFilled(p, q, u32(lineworkColour(ImVec4(0.985f, 0.99f, 1.0f, 1.0f))));
    else
      drawImageCover(list, templatePreviews[i], templatePreviewSizes[i][0],
                     templatePreviewSizes[i][1], p, q);
    const bool chosen = terrainTemplate == i;
    if (chosen)
      list->AddRect(ImVec2(p.x - 1.0f, p.y - 1.0f), ImVec2(q.x + 1.0f, q.y + 1.0f), u32(c.strong),
                    0.0f, 0, 2.5f);
    else if (hovered)
      list->AddRect(p, q, u32(withAlpha(c.strong, 0.6f)), 0.0f, 0, 1.0f);
    else
      list->AddRect(p, q, u32(t.border), 0.0f, 0, 1.0f);
    list->AddText(faceOr(chosen ? fonts.semiBold : fonts.regular), 14.0f, ImVec2(p.x, q.y + 6.0f),
                  u32(chosen ? c.text : c.muted), terrainPresetName(i));
    if (hovered) ImGui::SetTooltip("%s", terrainPresetDescription(i));
    ImGui::PopID();
  }
  ImGui::PushTextWrapPos(0.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, c.muted);
  ImGui::TextUnformatted(terrainPresetDescription(terrainTemplate));
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();

  modalSection("Size", 6.0f);
  // The index of a label is the sizeChoice given to newMapExtent, so the order here must match
  // what that function expects. Index 4 stands for the custom size.
  const char* sizes[5] = {"512 m", "1 km", "2 km", "4 km", "Custom"};
  for (int32_t i = 0; i < 5; ++i) {
    if (i > 0) ImGui::SameLine(0.0f, 4.0f);
    if (sizeButton(sizes[i], sizeChoice == i)) sizeChoice = i;
  }
  if (sizeChoice == 4) {
    ImGui::SameLine(0.0f, 12.0f);
    ImGui::SetNextItemWidth(200.0f);
    dragFloat2("##custom", customSize, 4.0f, kMinMapSide, kMaxMapSide, "%.0f m");
    // The entered size is passed through newMapExtent and written back, so the fields show the
    // extent the map will really get.
    const vec2 held = newMapExtent(4, vec2(customSize[0], customSize[1]));
    customSize[0] = held.x;
    customSize[1] = held.y;
  }
  // Template 0 offers no variation, so the seed is shown for the others only.
  if (terrainTemplate != 0) {
    ImGui::SameLine(0.0f, 24.0f);
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted("Variation");
    ImGui::PopStyleColor();
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110.0f);
    inputScalar("##seed", ImGuiDataType_U32, &variationSeed);
    ImGui::SameLine();
    if (iconButton("dice", IconDie, "", ImVec2(34.0f, 30.0f), ButtonPlain,
                   "Roll a new random variation"))
      variationSeed = static_cast<uint32_t>(randomSeed());
  }

  modalSection("Or start from real-world data", 6.0f);
  bool close = false;
  if (iconButton("osm", IconCurveFrame, "OpenStreetMap (.osm)...", ImVec2(0.0f, 32.0f), ButtonPlain,
                 "Roads, lanes, one-way streets, roundabouts, signals and speed limits.\n"
                 "Export an area from the OpenStreetMap web site as an .osm file.")) {
    // The import takes the place of this modal, which therefore closes. Its path question is kind
    // 5, which the nested importPathModal call below refuses, so it must be drawn by a call with
    // false outside this modal.
    chooseImportFile("Choose an OpenStreetMap export (.osm)");
    close = true;
  }
  ImGui::SameLine(0.0f, 8.0f);
  if (iconButton("xodr", IconRoad, "OpenDRIVE (.xodr)...", ImVec2(0.0f, 32.0f), ButtonPlain,
                 "A road network from a driving simulator or another road editor.")) {
    chooseImportFile("Choose an OpenDRIVE road network (.xodr)");
    close = true;
  }

  modalSection("Saved in", 6.0f);
  if (folderLine(folderBuffer, "chdir")) {
    // The dialog's callback gets its own copy of the folder and doesn't depend on folderBuffer
    // when it runs.
    const std::string folder = folderBuffer;
    if (!nativeDialogsAvailable())
      askPath(3, folder);
    else
      dialog.start(3,
                   [folder] { return pickFolderDialog("Where should the map be saved?", folder); });
  }
  // This must stay between the begin and end of the modal so that ImGui stacks the path modal on
  // top of it. It must also come before the key checks below: the path modal consumes Enter and
  // Escape as it closes, or the same press would create the map or close this modal too.
  importPathModal(true);

  ImGui::Dummy(ImVec2(1.0f, 12.0f));
  ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 28.0f - 110.0f - 8.0f - 150.0f);
  // close may already be set by an import button, so it is added to and not overwritten.
  close |= iconButton("cancel", IconBack, "Cancel", ImVec2(110.0f, 38.0f)) ||
           keyPressedOnce(GLFW_KEY_ESCAPE);
  ImGui::SameLine(0.0f, 8.0f);
  create |= iconButton("create", IconPlus, "Create map", ImVec2(150.0f, 38.0f), ButtonAccent);
  create |= enterPressed();
  // Closing wins over creating. If the action can't be made, the error is shown as a toast and the
  // modal stays open with its values.
  if (create && !close) {
    AppAction action;
    std::string error;
    if (makeNewMapAction(folderBuffer, nameBuffer, terrainTemplate, variationSeed,
                         newMapExtent(sizeChoice, vec2(customSize[0], customSize[1])), action,
                         error)) {
      pendingAction = action;
      close = true;
    } else {
      toast(error, true);
    }
  }
  if (close) ImGui::CloseCurrentPopup();
  endStartModal();
}

// Works like newMapModal and shares nameBuffer and folderBuffer with it, so whatever requests
// either modal must have set both to suit.
void StartMenu::newProjectModal() {
  if (newProjectRequested) {
    ImGui::OpenPopup("New project");
    newProjectRequested = false;
  }
  if (!beginStartModal("New project", 720.0f)) return;
  bool create = false;

  const ImVec2 art = ImGui::GetCursorScreenPos();
  const ImVec2 artEnd(art.x + 250.0f, art.y + 180.0f);
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(art, artEnd, u32(lineworkColour(ImVec4(0.94f, 0.955f, 0.975f, 1.0f))));
  // If there is no illustration, this draws nothing and the plain rectangle remains.
  drawImageCover(list, projectIllustration, illustrationSize[0], illustrationSize[1], art, artEnd);
  // Drawing into the list doesn't move the layout cursor, so the dummy reserves the picture's
  // space.
  ImGui::Dummy(ImVec2(250.0f, 180.0f));
  ImGui::SameLine(0.0f, 24.0f);
  // The group holds the right column together. Without it, each line after the first would start
  // at the window's left edge, under the picture.
  ImGui::BeginGroup();
  modalHeading("New project", 15.0f,
               "A project is a folder of maps arranged side by side. You add maps in the project "
               "view by drawing them on its grid; roads can run from one map into the next.");
  modalSection("Name", 4.0f);
  create |= modalNameField("##pname", nameBuffer, sizeof nameBuffer);
  modalSection("Saved in", 0.0f);
  if (folderLine(folderBuffer, "pchdir")) {
    const std::string folder = folderBuffer;
    if (!nativeDialogsAvailable())
      askPath(4, folder);
    else
      dialog.start(4, [folder] {
        return pickFolderDialog("Where should the project folder be created?", folder);
      });
  }
  importPathModal(true);
  ImGui::EndGroup();

  ImGui::Dummy(ImVec2(1.0f, 12.0f));
  ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 28.0f - 110.0f - 8.0f - 170.0f);
  bool close = iconButton("cancel", IconBack, "Cancel", ImVec2(110.0f, 38.0f)) ||
               keyPressedOnce(GLFW_KEY_ESCAPE);
  ImGui::SameLine(0.0f, 8.0f);
  create |= iconButton("create", IconPlus, "Create project", ImVec2(170.0f, 38.0f), ButtonAccent);
  create |= enterPressed();
  if (create && !close) {
    AppAction action;
    std::string error;
    if (makeNewProjectAction(folderBuffer, nameBuffer, action, error)) {
      pendingAction = action;
      close = true;
    } else {
      toast(error, true);
    }
  }
  if (close) ImGui::CloseCurrentPopup();
  endStartModal();
}

void StartMenu::chooseImportFile(const std::string& title) {
  // Without a native dialog the question starts at the documents folder with a slash, ready for a
  // file name to be typed after it.
  if (!nativeDialogsAvailable()) return askPath(5, config->paths.documents + "/");
  const std::string documents = config->paths.documents;
  dialog.start(5, [title, documents] { return openFileDialog(title, documents); });
}

namespace {

// What the path modal asks for, by dialog kind.
struct PathQuestion {
  // The title is also the popup's name in importPathModal, so OpenPopup and beginStartModal must
  // get the same one.
  const char* title;
  const char* text;
  const char* button;
};

PathQuestion pathQuestion(int32_t kind) {
  switch (kind) {
    case 1:
      return {"Open map", "The path of a Tarvane map (.json):", "Open"};
    case 2:
      return {"Open project", "The path of a Tarvane project folder:", "Open"};
    case 3:
      return {"Saved in", "The folder the new map is saved in:", "Choose"};
    // Kinds 3 and 4 share a title and thus a popup name. Only the text tells them apart.
    case 4:
      return {"Saved in", "The folder the new project's folder is created in:", "Choose"};
    default:
      return {"Import",
              "The path of an OpenStreetMap (.osm) or OpenDRIVE (.xodr) file, opened as a new "
              "map:",
              "Import"};
  }
}

}  // namespace

// Only prepares the state. The modal opens at the next importPathModal call whose nested argument
// fits the kind, and an error from an earlier question is cleared first.
void StartMenu::askPath(int32_t kind, const std::string& start) {
  copyText(importPathBuffer, sizeof importPathBuffer, start);
  importPathError.clear();
  importPathKind = kind;
  importPathRequested = true;
}

void StartMenu::importPathModal(bool nested) {
  // Folder questions, kinds 3 and 4, are drawn inside the New map or New project modal and the
  // others on their own. For kind 3, a call with false compares false with true and returns, so
  // the popup isn't drawn twice at different levels.
  if (nested != (importPathKind == 3 || importPathKind == 4)) return;
  const PathQuestion question = pathQuestion(importPathKind);
  if (importPathRequested) {
    ImGui::OpenPopup(question.title);
    importPathRequested = false;
  }
  if (!beginStartModal(question.title, 620.0f)) return;
  modalHeading(question.title, 15.0f, question.text);
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
  bool act = modalNameField("##importpath", importPathBuffer, sizeof importPathBuffer);
  // The error stays until askPath clears it or another failed try replaces it.
  if (!importPathError.empty()) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, failColour(1.0f));
    ImGui::TextUnformatted(importPathError.c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
  }
  ImGui::Dummy(ImVec2(1.0f, 8.0f));
  ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 28.0f - 110.0f - 8.0f - 150.0f);
  const bool close = iconButton("cancel", IconBack, "Cancel", ImVec2(110.0f, 38.0f)) ||
                     keyPressedOnce(GLFW_KEY_ESCAPE);
  ImGui::SameLine(0.0f, 8.0f);
  act |= iconButton("import", IconPlus, question.button, ImVec2(150.0f, 38.0f), ButtonAccent);
  // While the text field is active it reports Enter itself through modalNameField, so the keys are
  // polled only when no item is active.
  if (!ImGui::IsAnyItemActive()) act |= enterPressed();
  bool done = close;
  if (act && !close) {
    const std::string path = importPathBuffer;
    // importPathKind says what was asked for, while kind is what importKindOfPath makes of the
    // entered path.
    const int32_t kind = importKindOfPath(path);
    // Every question but the import hands the path on to takeChosenPath and closes, with no check
    // made here.
    if (importPathKind != 5) {
      takeChosenPath(importPathKind, path);
      done = true;
    } else if (kind == 5 || kind == 6) {
      pendingAction = AppAction{ActionOpen, path};
      done = true;
    } else {
      // The modal stays open with the path still in the field. The message is drawn from the next
      // frame on, since its place in the layout has already passed.
      importPathError =
          "Can't import \"" + path + "\": choose an OpenStreetMap (.osm) or OpenDRIVE (.xodr) file";
    }
  }
  if (done) {
    // Over the New map or New project modal, the key is this modal's alone.
    for (const int32_t key : {GLFW_KEY_ENTER, GLFW_KEY_KP_ENTER, GLFW_KEY_ESCAPE})
      consumeKeyPress(key);
    ImGui::CloseCurrentPopup();
  }
  // Runs whether or not the popup was just closed, because beginStartModal returned true in this
  // frame.
  endStartModal();
}

}  // namespace tarvane
