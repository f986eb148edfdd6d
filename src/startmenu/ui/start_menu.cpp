/*
 * Runs the start menu: one full-window ImGui frame with a sidebar, a page beside it, modals, a
 * toast and the file dialog overlay. StartMenu::draw is called once per frame, and what the user
 * asks for is left in pendingAction, which draw returns to the caller. Buttons and keys don't open
 * modals or dialogs themselves but raise request flags or start a dialog whose result is polled in
 * a later frame. Pages take pointers to library entries afresh each frame, and tileGrid records
 * the shown paths in navPaths for the next frame's key handling. Textures go through
 * summaryTextureHooks, so the menu also runs without GL.
 */
#include "startmenu/ui/start_menu.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "editor/autosave.h"
#include "editor/ui_layout.h"
#include "editor/ui_text.h"
#include "geometry/terrain_gen.h"
#include "kit/ui/fonts.h"
#include "kit/ui/icons.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/widgets.h"
#include "render/illustrations.h"
#include "render/ui/rgba_texture.h"
#include "shell/shell_services.h"
#include "shell/user_paths.h"
#include "startmenu/ui/start_menu_style.h"

namespace tarvane {

// Both lists fill FrameColours by position, so a new or moved field needs its value at the same
// place in each. The result is a copy: a caller that holds one keeps the old colours for the rest
// of its frame when the theme changes.
FrameColours frameColours() {
  if (isDarkTheme())
    return {{0.97f, 0.97f, 0.98f, 1},
            {0.93f, 0.94f, 0.96f, 1},
            {0.56f, 0.58f, 0.63f, 1},
            {0.36f, 0.38f, 0.42f, 1},
            {0, 0, 0, 1},
            {0.035f, 0.035f, 0.04f, 1},
            {0.075f, 0.078f, 0.088f, 1},
            {0.115f, 0.12f, 0.135f, 1},
            {0.17f, 0.175f, 0.195f, 1},
            {0.80f, 0.81f, 0.83f, 1}};
  return {{0.04f, 0.04f, 0.05f, 1},
          {0.07f, 0.08f, 0.10f, 1},
          {0.40f, 0.43f, 0.48f, 1},
          {0.62f, 0.64f, 0.68f, 1},
          {1, 1, 1, 1},
          {0.962f, 0.966f, 0.974f, 1},
          {0.962f, 0.966f, 0.974f, 1},
          {0.93f, 0.938f, 0.952f, 1},
          {0.86f, 0.87f, 0.89f, 1},
          {0.25f, 0.26f, 0.28f, 1}};
}

ImFont* faceOr(ImFont* face) { return face ? face : ImGui::GetFont(); }
// GetColorU32 also multiplies in the current style alpha, so colours drawn through this fade along
// with ImGui's own widgets.
ImU32 u32(const ImVec4& c) { return ImGui::GetColorU32(c); }

// Fits the picture into the box without distorting it and centres it, with the background left
// showing in the bands. A 384 x 192 picture in a 200 x 128 box gets k = min(0.52, 0.67), becomes
// 200 x 100 and starts 14 px below the top. Without a texture or a valid size only the background
// is drawn.
void drawThumbnail(ImDrawList* list, uint32_t texture, int32_t w, int32_t h, ImVec2 min, ImVec2 max,
                   ImU32 background) {
  list->AddRectFilled(min, max, background);
  if (texture == 0 || w <= 0 || h <= 0) return;
  const float k = std::min((max.x - min.x) / float(w), (max.y - min.y) / float(h));
  const ImVec2 size(float(w) * k, float(h) * k);
  const ImVec2 at(min.x + (max.x - min.x - size.x) * 0.5f, min.y + (max.y - min.y - size.y) * 0.5f);
  list->AddImage(ImTextureID(uintptr_t(texture)), at, ImVec2(at.x + size.x, at.y + size.y));
}

// Text that is too long is cut to capacity - 1 bytes, and the buffer is terminated in either case.
// The capacity must be at least 1, since 0 would wrap around in the subtraction.
void copyText(char* buffer, size_t capacity, const std::string& text) {
  const size_t n = std::min(text.size(), capacity - 1);
  text.copy(buffer, n);
  buffer[n] = '\0';
}

// A wrap of 0 measures the text as a single line, broken only at its own newlines.
ImVec2 textSize(ImFont* face, float size, const char* text, float wrap) {
  return faceOr(face)->CalcTextSizeA(size, FLT_MAX, wrap, text);
}

// RenderTextEllipsis takes no font or size but uses the current ones, so both are set on the
// window around the call. The window's font scale is 1 afterwards whatever it was before, so a
// caller that works with another scale has to set it again.
void clippedText(ImDrawList* list, ImFont* face, float size, ImVec2 min, ImVec2 max, ImU32 colour,
                 const std::string& text) {
  ImFont* f = faceOr(face);
  const float scale = size / f->FontSize;
  ImGui::PushFont(f);
  ImGui::SetWindowFontScale(scale * ImGui::GetCurrentWindow()->FontWindowScale);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::RenderTextEllipsis(list, min, max, max.x, max.x, text.c_str(), nullptr, nullptr);
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ImGui::SetWindowFontScale(1.0f);
}

namespace {

namespace fs = std::filesystem;

// Width before scaling. The sidebar and the toast both multiply it by interfaceScale(), and must
// agree for the toast to sit in the middle of the content area.
constexpr float kSidebarWidth = 232.0f;

// Dashes of 6 px with gaps of 6 px, the last one cut at the end point: a line of 15 px gets dashes
// from 0 to 6 and from 12 to 15. The points are found as fractions of the whole line, so it works
// in any direction.
void dashedLine(ImDrawList* list, ImVec2 from, ImVec2 to, ImU32 colour) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length <= 0.0f) return;
  for (float s = 0.0f; s < length; s += 12.0f) {
    const float e = std::min(s + 6.0f, length);
    list->AddLine(ImVec2(from.x + dx * s / length, from.y + dy * s / length),
                  ImVec2(from.x + dx * e / length, from.y + dy * e / length), colour, 1.5f);
  }
}

void drawBadge(ImDrawList* list, ImVec2 at, int icon, const char* text, ImU32 background,
               ImU32 foreground) {
  ImFont* face = faceOr(uiFonts().semiBold);
  const ImVec2 size = textSize(face, 11.5f, text);
  // Icon number 16 stands for no icon here; the badge is then just the text with 7 px on either
  // side. With an icon both the width and the text's start grow by 17 px, so a text 40 px wide
  // gives a badge of 54 or 71 px.
  const bool withIcon = icon != 16;
  const float width = size.x + 14.0f + (withIcon ? 17.0f : 0.0f);
  list->AddRectFilled(at, ImVec2(at.x + width, at.y + 20.0f), background);
  if (withIcon) drawIcon(list, icon, ImVec2(at.x + 13.0f, at.y + 10.0f), 12.0f, foreground, 1.3f);
  list->AddText(face, 11.5f,
                ImVec2(at.x + 7.0f + (withIcon ? 17.0f : 0.0f), at.y + 10.0f - size.y * 0.5f),
                foreground, text);
}

uint32_t glUpload(const RgbaImage& image, uint32_t texture) {
  return uploadRgbaTexture(image, texture, true);
}

void glRelease(uint32_t texture) { glDeleteTextures(1, &texture); }

// Setting the handle to 0 makes a second call do nothing. The handle is dropped even when no
// release hook is installed.
void releaseTexture(uint32_t& texture) {
  if (texture != 0 && summaryTextureHooks().release) summaryTextureHooks().release(texture);
  texture = 0;
}

// Art below the resource root into a texture; 0 when it does not load.
uint32_t loadArt(const std::string& path, int32_t size[2]) {
  RgbaImage image;
  // On a failed load size is left untouched, so callers have to check the returned handle before
  // they use it.
  if (!image.load(path) || image.width <= 0) return 0;
  size[0] = image.width;
  size[1] = image.height;
  return uploadTexture(image, 0);
}

}  // namespace

// Finds how many tiles of at least minWidth fit with 18 px between them, then widens them to fill
// the row. The gap is added on both sides of the division because n tiles have n - 1 gaps. For
// 1000 px and a minimum of 230: 1018 / 248 gives 4 columns, (1000 - 54) / 4 a width of 236, and
// the preview is 151 px high. There is at least one column, which may then be narrower than
// minWidth. The 58 px below the preview hold the two lines of text.
TileLayout tileLayout(float available, float minWidth) {
  TileLayout l;
  l.columns = std::max(1, int32_t((available + 18.0f) / (minWidth + 18.0f)));
  l.tileWidth = std::floor((available - float(l.columns - 1) * 18.0f) / float(l.columns));
  l.previewHeight = std::floor(l.tileWidth * 0.64f);
  l.tileHeight = l.previewHeight + 58.0f;
  return l;
}

// lowerSearch must already be in lower case, since only the names are converted here. The order of
// what remains is kept, and just the pointers are removed, not the library's entries.
void filterByName(std::vector<const LibraryEntry*>& entries, const std::string& lowerSearch) {
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const LibraryEntry* e) {
                                 return lowerCase(e->name).find(lowerSearch) == std::string::npos;
                               }),
                entries.end());
}

// The numbers are the positions in the "Sort by" list of pageLibrary; anything but 1 and 2 sorts
// by last opened. The sorts are stable, so entries that compare equal keep the order they came in.
void sortLibrary(std::vector<const LibraryEntry*>& entries, int32_t order) {
  if (order == 1) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LibraryEntry* a, const LibraryEntry* b) {
                       return lowerCase(a->name) < lowerCase(b->name);
                     });
  } else if (order == 2) {
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const LibraryEntry* a, const LibraryEntry* b) { return a->modified > b->modified; });
  } else {
    // The large offset puts everything that was ever opened ahead of everything that was not. An
    // entry opened at time 50 gets 1e12 + 50 and so comes before one never opened but modified at
    // time 900. Within each group the newest is first.
    const auto key = [](const LibraryEntry* e) {
      return e->lastOpened > 0.0 ? e->lastOpened + 1e12 : e->modified;
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const LibraryEntry* a, const LibraryEntry* b) { return key(a) > key(b); });
  }
}

// Gives back the handle it was passed when the image is empty or there is no upload hook, so
// callers can assign the result straight to the variable that holds the old handle.
uint32_t uploadTexture(const RgbaImage& image, uint32_t texture) {
  if (image.width < 1 || !summaryTextureHooks().upload) return texture;
  return summaryTextureHooks().upload(image, texture);
}

// Both functions call GL, so the context has to be current whenever the hooks are used, including
// when a StartMenu is destroyed.
SummaryTextureHooks glTextureHooks() { return {glUpload, glRelease}; }

// The clickable area is an invisible button the size of the text, and the text is drawn afterwards
// because its colour depends on the hover state. Pass an id when the label changes or appears more
// than once in the same scope; otherwise the label serves as the id.
bool linkButton(const char* label, const char* id) {
  const FrameColours c = frameColours();
  ImGui::PushID(id ? id : label);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::CalcTextSize(label);
  // ImGui asserts on an invisible button with a side of zero, which an empty label would give,
  // hence at least 1 px.
  const bool clicked =
      ImGui::InvisibleButton("##link", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddText(at, u32(hovered ? c.linkHover : c.strong), label);
  if (hovered) {
    list->AddLine(ImVec2(at.x, at.y + size.y), ImVec2(at.x + size.x, at.y + size.y),
                  u32(c.linkHover));
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  ImGui::PopID();
  return clicked;
}

// The texture hooks must be installed before this runs if the art is to show, as it is loaded only
// here. testClock replaces the steady clock for the scans, the toasts and the summaries alike. The
// logo is loaded just when none is set yet, because it is held outside this object and can outlive
// it. The scan comes last since it reads the clock and the config.
StartMenu::StartMenu(AppConfig* appConfig, MapSummaries::Clock testClock)
    : config(appConfig),
      summaries(appConfig->paths.previews, 384, {}, testClock),
      clock(testClock ? testClock : MapSummaries::Clock(steadySeconds)) {
  homeArt = loadArt(config->paths.root + "/resources/art/home-highway.png", homeArtSize);
  if (logoTexture() == 0) {
    int32_t size[2] = {0, 0};
    setLogoTexture(loadArt(config->paths.root + "/resources/art/logo-256.png", size));
  }
  variationSeed = static_cast<uint32_t>(randomSeed());
  rescan();
}

// Frees the textures this object holds itself. The logo is left alone, as it was handed over to
// setLogoTexture and a later StartMenu finds it there.
StartMenu::~StartMenu() {
  releaseTexture(mapIllustration);
  releaseTexture(projectIllustration);
  releaseTexture(homeArt);
  for (uint32_t& texture : templatePreviews) releaseTexture(texture);
}

// The time is noted so that draw waits three seconds from this scan, whatever caused it, before it
// scans again by itself.
void StartMenu::rescan() {
  lastScan = clock();
  library.rescan(*config);
}

// Also scans when the target is the page already shown, so a click on the current entry in the
// sidebar refreshes the library.
void StartMenu::setPage(int32_t target) {
  page = target;
  rescan();
}

// There is one toast at a time, and a new one replaces the old at once. Errors stay for 6 seconds,
// other messages for 3.5, and drawToast fades out the last half second.
void StartMenu::toast(const std::string& text, bool isError) {
  toastText = text;
  toastIsError = isError;
  toastUntil = clock() + (isError ? 6.0 : 3.5);
}

// Fills in the form and raises a flag instead of opening the popup. The callers include takeKeys,
// which runs before the window begins, and tiles inside their own id scopes, where ImGui would
// give the popup a different id. folderBuffer and nameBuffer are shared with the project form, so
// each opening overwrites what the other left.
void StartMenu::openNewMapModal() {
  copyText(folderBuffer, sizeof folderBuffer, config->paths.maps);
  copyText(nameBuffer, sizeof nameBuffer, uniqueName(config->paths.maps, "Untitled map", ".json"));
  variationSeed = static_cast<uint32_t>(randomSeed());
  newMapRequested = true;
}

void StartMenu::openNewProjectModal() {
  copyText(folderBuffer, sizeof folderBuffer, config->paths.projects);
  // A project is a folder, so the free name is sought without the file ending that maps get.
  copyText(nameBuffer, sizeof nameBuffer,
           uniqueName(config->paths.projects, "Untitled project", ""));
  newProjectRequested = true;
}

// Returns at once; the answer arrives through takeDialogResult in a later frame, where kind 1
// marks it as a map. The lambda holds its own copy of the folder and so reads nothing from this
// object or the config while the dialog is open.
void StartMenu::beginOpenMap() {
  const std::string folder = config->paths.maps;
  dialog.start(1, [folder] { return openFileDialog("Open a Tarvane map (.json)", folder); });
}

// The same way as beginOpenMap, but kind 2 makes takeDialogResult check that the chosen folder
// holds a project.
void StartMenu::beginOpenProject() {
  const std::string folder = config->paths.projects;
  dialog.start(2, [folder] { return pickFolderDialog("Choose a Tarvane project folder", folder); });
}

// A change of look: the illustrations drawn again in it, the summaries
// and the template previews made again.
void StartMenu::followLook() {
  // The revision is raised at each change of look, so this comparison is all that an ordinary
  // frame costs.
  if (config->settings.themeRevision == seenThemeRevision) return;
  seenThemeRevision = config->settings.themeRevision;
  // Without GL (no hooks) there is nowhere to show the pictures.
  if (summaryTextureHooks().upload) {
    RgbaImage mapPicture = renderMapIllustration(720, 380);
    RgbaImage projectPicture = renderProjectIllustration(720, 380);
    // The illustrations are rendered for light paper and inverted in lightness for the dark
    // linework look.
    if (config->settings.blueprintDark) {
      mapPicture.flipLightness();
      projectPicture.flipLightness();
    }
    // Passing the old handle along lets the hook reuse it, and without a new picture the handle
    // stays as it was.
    mapIllustration = uploadTexture(mapPicture, mapIllustration);
    projectIllustration = uploadTexture(projectPicture, projectIllustration);
    // Both illustrations are rendered at the same requested size, so one stored size serves for
    // the two.
    illustrationSize[0] = mapPicture.width;
    illustrationSize[1] = mapPicture.height;
  }
  // Stands outside the check for hooks, because the summaries have to follow the look even when no
  // pictures can be shown.
  summaries.setDark(config->settings.blueprintDark);
  previewKey = TemplatePreviewKey{};
}

// A finished file dialog: a map or project to open, or a folder for a modal.
void StartMenu::takeDialogResult() {
  int32_t finishedKind = 0;
  std::string chosen;
  // A dialog that was cancelled gives an empty path and changes nothing.
  if (dialog.poll(finishedKind, chosen) && !chosen.empty()) {
    // The kinds are the numbers passed to dialog.start: 1 and 5 open the chosen path directly, 2
    // first has to prove a project folder, and 3 and 4 fill the folder field of a form.
    if (finishedKind == 1 || finishedKind == 5) {
      pendingAction = AppAction{ActionOpen, chosen};
    } else if (finishedKind == 2) {
      // With the error code a folder that cannot be read counts as not being a project and leads
      // to the toast, instead of throwing out of the frame.
      std::error_code ec;
      if (fs::exists(fs::path(chosen) / "project.json", ec))
        pendingAction = AppAction{ActionOpen, chosen};
      else
        toast("\"" + fs::path(chosen).filename().string() +
                  "\" is not a Tarvane project (it has no project.json).",
              true);
    } else if (finishedKind == 3 || finishedKind == 4) {
      copyText(folderBuffer, sizeof folderBuffer, chosen);
    }
  }
}

// The shortcuts and the keyboard navigation of the tiles, while no popup
// is open and no dialog runs.
void StartMenu::takeKeys(const MenuState& state) {
  if (cmdHeld()) {
    if (keyPressedOnce(GLFW_KEY_N)) shiftHeld() ? openNewProjectModal() : openNewMapModal();
    if (keyPressedOnce(GLFW_KEY_O)) shiftHeld() ? beginOpenProject() : beginOpenMap();
    if (keyPressedOnce(GLFW_KEY_F)) {
      // The search field exists only on the two library pages, so from elsewhere this goes to the
      // maps first. pageLibrary takes the focus request when it draws the field, still in this
      // frame.
      if (page != PageMaps && page != PageProjects) setPage(PageMaps);
      focusSearch = true;
    }
    if (keyPressedOnce(GLFW_KEY_1)) setPage(PageHome);
    if (keyPressedOnce(GLFW_KEY_2)) setPage(PageMaps);
    if (keyPressedOnce(GLFW_KEY_3)) setPage(PageProjects);
    if (keyPressedOnce(GLFW_KEY_COMMA)) setPage(PageSettings);
  }
  // While a text field has the keyboard, arrows, Enter and Escape belong to it and must not move
  // the selection or open a map.
  if (!ImGui::GetIO().WantTextInput) {
    // Stays -1 when the selected path is not among the tiles of the last frame, for example
    // because a search hid it. Enter then opens nothing, even though selectedPath is still set.
    int32_t index = -1;
    for (size_t i = 0; i < navPaths.size(); ++i)
      if (navPaths[i] == selectedPath) {
        index = int32_t(i);
        break;
      }
    int32_t step = 0;
    if (keyPressed(GLFW_KEY_RIGHT, true)) step = 1;
    if (keyPressed(GLFW_KEY_LEFT, true)) step = -1;
    // A step of a whole row keeps the column. The leading \"new\" tile is missing from navPaths,
    // but it shifts all tiles alike and so doesn't disturb this.
    if (keyPressed(GLFW_KEY_DOWN, true)) step = gridColumns;
    if (keyPressed(GLFW_KEY_UP, true)) step = -gridColumns;
    if (step != 0 && !navPaths.empty()) {
      // The first arrow press without a visible selection picks the first tile, whichever arrow it
      // was. After that the index is held within the list: with 4 columns and 10 tiles, Down from
      // index 7 gives 11 and ends at 9.
      index = index < 0 ? 0 : std::clamp(index + step, 0, int32_t(navPaths.size()) - 1);
      selectedPath = navPaths[size_t(index)];
      scrollToSelection = true;
    }
    if (index >= 0 && (keyPressedOnce(GLFW_KEY_ENTER) || keyPressedOnce(GLFW_KEY_KP_ENTER)))
      pendingAction = AppAction{ActionOpen, selectedPath};
    // Each press undoes one thing, in this order: the search text, the selection, the page, and
    // finally the start menu itself if a document is open to go back to.
    if (keyPressedOnce(GLFW_KEY_ESCAPE)) {
      if (searchText[0] != '\0')
        searchText[0] = '\0';
      else if (!selectedPath.empty())
        selectedPath.clear();
      else if (page != PageHome)
        setPage(PageHome);
      else if (state.documentOpen)
        pendingAction = AppAction{ActionLeaveStart};
    }
  }
}

// The screen dimmed while the file dialog is open.
void StartMenu::drawDialogOverlay(const FrameColours& c) {
  // The future stays valid from the start of a dialog until its result is taken. The overlay is
  // only a picture on the foreground list, above the windows; the shortcuts are held back
  // separately in draw.
  if (!dialog.future.valid()) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImDrawList* fg = ImGui::GetForegroundDrawList();
  fg->AddRectFilled(viewport->Pos,
                    ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y),
                    u32(withAlpha(c.base, 0.6f)));
  const char* waiting = "Waiting for the file dialog...";
  const ImVec2 size = ImGui::CalcTextSize(waiting);
  fg->AddText(ImVec2(viewport->Pos.x + (viewport->Size.x - size.x) * 0.5f,
                     viewport->Pos.y + viewport->Size.y * 0.5f),
              u32(c.text), waiting);
}

AppAction StartMenu::draw(const MenuState& state) {
  // Cleared at the start of each frame so that an action is reported once. If several places set
  // it in one frame, the last one wins.
  pendingAction = AppAction{};
  const FrameColours c = frameColours();

  // Goes before the summaries are pumped, so that they already work with the new look.
  followLook();
  summaries.pump(6);
  if (clock() - lastScan > 3.0) rescan();

  takeDialogResult();

  const bool popupOpen =
      ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  const bool dialogRunning = dialog.future.valid();
  if (!popupOpen && !dialogRunning) takeKeys(state);
  // The keys above needed the paths of the previous frame. From here on tileGrid collects those of
  // this one, and a page without tiles leaves the list empty.
  navPaths.clear();

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  // Begin reads the padding and the border, so they can be popped right after it and don't reach
  // the child windows.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, c.base);
  // The window covers the whole viewport: it must not come to the front on a click, and its
  // position is not written to ImGui's settings file.
  const ImGuiWindowFlags frameFlags =
      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
      ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("##start", nullptr, frameFlags);
  ImGui::PopStyleVar(2);
  // The sidebar comes before the page, so a click in it changes the page and rescans the library
  // before the page below collects its pointers to entries.
  sidebar(state);
  ImGui::SameLine(0.0f, 0.0f);

  const float available = ImGui::GetContentRegionAvail().x;
  // Centres the content in a column of at most 1500 px with margins of at least 40 px. With 1900
  // px available the padding is 200 on each side; with 1200 it is 40, leaving 1120. A child
  // without a border ignores padding unless AlwaysUseWindowPadding is given.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                      ImVec2(std::max((available - 1500.0f) * 0.5f, 40.0f), 30.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, 8.0f));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, c.base);
  ImGui::BeginChild("##content", ImVec2(0.0f, 0.0f), false,
                    ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::PopStyleVar(2);
  const ImGuiIO& io = ImGui::GetIO();
  // ImGui's own wheel scrolling is switched off for this child and replaced by three font heights
  // per wheel step, also when the mouse is over a nested child. An open popup or a held Ctrl stops
  // it.
  if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && !popupOpen &&
      io.MouseWheel != 0.0f && !io.KeyCtrl)
    ImGui::SetScrollY(ImGui::GetScrollY() - io.MouseWheel * 3.0f * ImGui::GetFontSize());
  switch (page) {
    case PageHome:
      pageHome(state);
      break;
    case PageMaps:
    case PageProjects:
      pageLibrary(page == PageProjects, state);
      break;
    case PageSettings:
      pageSettings();
      break;
    default:
      pageAbout();
      break;
  }
  ImGui::Dummy(ImVec2(1.0f, 30.0f));
  ImGui::EndChild();
  ImGui::PopStyleColor();

  // The modals run after the content child has ended, in the id scope of the outer window, and so
  // find the requests that the keys, the sidebar or the page raised in this same frame.
  newMapModal();
  newProjectModal();
  renameAndTrashModals();
  addMapModal(state);
  importPathModal();
  sendPendingCrashReports();

  // Both draw on the foreground list, so this order lets the dialog overlay dim the toast as well.
  drawToast();
  drawDialogOverlay(c);
  ImGui::End();
  ImGui::PopStyleColor();
  return pendingAction;
}

// An expired toast keeps its text but is no longer drawn.
void StartMenu::drawToast() {
  const double now = clock();
  if (toastText.empty() || toastUntil <= now) return;
  const FrameColours c = frameColours();
  // Twice the remaining time, capped at 1: full strength until half a second is left, then for
  // example 0.5 at a quarter of a second.
  const float fade = float(std::min((toastUntil - now) * 2.0, 1.0));
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float sidebarWidth = kSidebarWidth * interfaceScale();
  // The wrap width of 560 has to match the one given to AddText below, or the box would not fit
  // the text. The extra 60 px are 44 on the left for the bar and the icon and 16 on the right; the
  // extra 26 are 13 above and below.
  const ImVec2 text = ImGui::CalcTextSize(toastText.c_str(), nullptr, false, 560.0f);
  const ImVec2 box(text.x + 60.0f, text.y + 26.0f);
  // Centred over the area beside the sidebar, not over the whole window, and 28 px above its lower
  // edge.
  const ImVec2 at(viewport->Pos.x + sidebarWidth + (viewport->Size.x - sidebarWidth - box.x) * 0.5f,
                  viewport->Pos.y + viewport->Size.y - box.y - 28.0f);
  ImDrawList* fg = ImGui::GetForegroundDrawList();
  const auto faded = [&](ImVec4 colour) { return u32(withAlpha(colour, colour.w * fade)); };
  fg->AddRectFilled(at, ImVec2(at.x + box.x, at.y + box.y), faded(c.raised));
  fg->AddRectFilled(at, ImVec2(at.x + 4.0f, at.y + box.y),
                    faded(toastIsError ? ImVec4(0.86f, 0.30f, 0.26f, 1.0f) : c.strong));
  drawIcon(fg, toastIsError ? IconInfo : IconTick, ImVec2(at.x + 26.0f, at.y + box.y * 0.5f), 15.0f,
           faded(c.text), 1.6f);
  fg->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + 44.0f, at.y + 13.0f),
              faded(c.text), toastText.c_str(), nullptr, 560.0f);
}

void StartMenu::sidebar(const MenuState& state) {
  const FrameColours c = frameColours();
  const UiFonts& fonts = uiFonts();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, c.sidebar);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16.0f, 22.0f));
  ImGui::BeginChild("##sidebar", ImVec2(kSidebarWidth * interfaceScale(), 0.0f), false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar);
  ImGui::PopStyleVar();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 logoAt = ImGui::GetCursorScreenPos();
  drawLogo(list, logoAt, 38.0f);
  ImFont* display = faceOr(fonts.display);
  const ImVec2 word = textSize(display, 24.0f, "Tarvane");
  list->AddText(display, 24.0f, ImVec2(logoAt.x + 50.0f, logoAt.y + (38.0f - word.y) * 0.5f),
                u32(c.text), "Tarvane");
  ImGui::Dummy(ImVec2(38.0f, 38.0f));
  ImGui::Dummy(ImVec2(1.0f, 24.0f));

  // The counts include recently opened entries from outside the library folders, as pageLibrary
  // lists those too. The conditional below yields one of the two counters itself, which is then
  // raised.
  int32_t mapCount = int32_t(library.maps.size());
  int32_t projectCount = int32_t(library.projects.size());
  for (const LibraryEntry& e : library.otherRecent) (e.isProject ? projectCount : mapCount) += 1;
  navItem(IconHouse, "Home", PageHome, -1);
  navItem(IconCurveFrame, "Maps", PageMaps, mapCount);
  navItem(IconTiles, "Projects", PageProjects, projectCount);
  ImGui::Dummy(ImVec2(1.0f, 14.0f));
  navItem(IconGear, "Settings", PageSettings, -1);
  navItem(IconInfo, "About & credits", PageAbout, -1);

  // Moves the lower block to the foot of the sidebar, leaving more height when the document's
  // button is there too: in a window 800 px high it starts at 632 with a document and at 678
  // without. In a short window the cursor stays where it is, so the block follows the navigation
  // instead of covering it.
  const float bottom = ImGui::GetWindowHeight() - (state.documentOpen ? 104.0f : 58.0f) - 64.0f;
  if (bottom > ImGui::GetCursorPosY()) ImGui::SetCursorPosY(bottom);
  const float width = ImGui::GetContentRegionAvail().x;
  if (state.documentOpen) {
    styledText(fonts.regular, 12.5f, c.muted, "Open in the editor");
    const std::string label = state.documentName + (state.documentDirty ? " •" : "");
    // The id is fixed, so the button remains the same item when the document's name or its mark
    // for unsaved changes alters the label.
    if (iconButton("resume", IconBack, label.c_str(), ImVec2(width, 36.0f), ButtonAccent,
                   "Back to the editor (Esc)"))
      pendingAction = AppAction{ActionLeaveStart};
    ImGui::Dummy(ImVec2(1.0f, 4.0f));
  }
  if (iconButton("quit", IconPower, "Quit", ImVec2(width, 34.0f), ButtonPlain))
    pendingAction = AppAction{ActionQuit};
  ImGui::Dummy(ImVec2(1.0f, 6.0f));
  styledText(fonts.regular, 12.0f, c.faint, "Version 0.9.0 · Early access");
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

// A negative count shows no number. The page is compared after the click has been handled, so the
// clicked entry is highlighted in the same frame, and draw shows its page in that frame too.
void StartMenu::navItem(int icon, const char* label, int32_t target, int32_t count) {
  const FrameColours c = frameColours();
  const UiFonts& fonts = uiFonts();
  ImGui::PushID(label);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  if (ImGui::InvisibleButton("##nav", ImVec2(width, 36.0f))) setPage(target);
  const bool hovered = ImGui::IsItemHovered();
  const bool active = page == target;
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 end(at.x + width, at.y + 36.0f);
  if (active) {
    list->AddRectFilled(at, end, u32(c.raised));
    list->AddRectFilled(at, ImVec2(at.x + 3.0f, end.y), u32(c.strong));
  } else if (hovered) {
    list->AddRectFilled(at, end, u32(c.hover));
  }
  drawIcon(list, icon, ImVec2(at.x + 22.0f, at.y + 18.0f), 16.0f, u32(active ? c.strong : c.muted),
           1.5f);
  list->AddText(faceOr(active ? fonts.semiBold : fonts.regular), 15.0f,
                ImVec2(at.x + 42.0f, at.y + 9.5f), u32(active ? c.text : c.muted), label);
  if (count >= 0) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", count);
    const ImVec2 size = textSize(fonts.regular, 15.0f, number);
    list->AddText(faceOr(fonts.regular), 15.0f,
                  ImVec2(end.x - 12.0f - size.x, at.y + (36.0f - size.y) * 0.5f), u32(c.muted),
                  number);
  }
  ImGui::PopID();
}

void StartMenu::pageHome(const MenuState& state) {
  const FrameColours c = frameColours();
  const UiFonts& fonts = uiFonts();
  const std::vector<const LibraryEntry*> recent = recentEntries();
  homeBanner();
  recoveryCard();
  updateCard();

  // The heading is drawn first and measured, then the three buttons are placed on its row by
  // absolute position, and finally the cursor is put below whichever is taller.
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  styledText(fonts.semiBold, 22.0f, c.text, "Recent");
  const float headingBottom = ImGui::GetCursorScreenPos().y;
  const float headingHeight = headingBottom - start.y;
  const float iconPart = std::round(1.05f * ImGui::GetFontSize()) + 24.0f + 8.0f;
  const char* labels[3] = {"New map", "New project", "Open..."};
  float widths[3];
  float total = 0.0f;
  // Stores each width and adds it to the total in one expression, because the start of the row
  // depends on all three.
  for (int i = 0; i < 3; ++i) total += widths[i] = iconPart + ImGui::CalcTextSize(labels[i]).x;
  // The 16 px are the two gaps of 8 between the buttons, so the last one ends at the right edge:
  // with a width of 1000 and a total of 330 the first starts at 654.
  ImVec2 at(start.x + width - total - 16.0f, start.y + (headingHeight - 32.0f) * 0.5f - 2.0f);
  ImGui::SetCursorScreenPos(at);
  if (iconButton("newmap", IconPlus, labels[0], ImVec2(widths[0], 32.0f), ButtonPlain,
                 shortcutLabel("Create a map from a template (Cmd+N)")))
    openNewMapModal();
  at.x += widths[0] + 8.0f;
  ImGui::SetCursorScreenPos(at);
  if (iconButton("newproject", IconPlus, labels[1], ImVec2(widths[1], 32.0f), ButtonPlain,
                 shortcutLabel("Create a project (Cmd+Shift+N)")))
    openNewProjectModal();
  at.x += widths[1] + 8.0f;
  ImGui::SetCursorScreenPos(at);
  if (iconButton("open", IconFolder, labels[2], ImVec2(widths[2], 32.0f), ButtonPlain,
                 "Open a map file or a project folder"))
    ImGui::OpenPopup("openmenu");
  // The pivot of (1, 0) hangs the menu by its upper right corner, 4 px under the button, so it
  // grows to the left and stays within the content's right edge.
  ImGui::SetNextWindowPos(ImVec2(at.x + widths[2], at.y + 32.0f + 4.0f), ImGuiCond_Always,
                          ImVec2(1.0f, 0.0f));
  // Pushed and popped outside the if, so the style stack stays balanced whether or not the menu is
  // open.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 7.0f));
  if (ImGui::BeginPopup("openmenu")) {
    if (ImGui::MenuItem("Map...", shortcutLabel("Cmd+O"))) beginOpenMap();
    if (ImGui::MenuItem("Project...", shortcutLabel("Cmd+Shift+O"))) beginOpenProject();
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar(2);
  ImGui::SetCursorScreenPos(ImVec2(start.x, std::max(start.y + 32.0f, headingBottom)));
  ImGui::Dummy(ImVec2(1.0f, 10.0f));

  if (recent.empty()) {
    const ImVec2 band = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImDrawList* list = ImGui::GetWindowDrawList();
    dashedLine(list, band, ImVec2(band.x + w, band.y), u32(themeColours().border));
    dashedLine(list, ImVec2(band.x, band.y + 120.0f), ImVec2(band.x + w, band.y + 120.0f),
               u32(themeColours().border));
    const char* empty = "Maps and projects you open will appear here.";
    const ImVec2 size = ImGui::CalcTextSize(empty);
    list->AddText(ImVec2(band.x + (w - size.x) * 0.5f, band.y + (120.0f - size.y) * 0.5f),
                  u32(c.muted), empty);
    // Drawing on the list doesn't move the cursor, so this reserves the height of the band.
    ImGui::Dummy(ImVec2(w, 120.0f));
  } else {
    // At most three rows, and -1 leaves out the tile for a new map or project.
    tileGrid("recent", recent, 250.0f, 3, -1, state);
  }
}

// Paints a band 250 px high across the full width of the content window, past its padding, and
// then sets the texts on it. The top is found by subtracting the padding from the cursor, which
// holds only while this is the first thing on the page. Being based on the cursor, the band
// scrolls along with the page.
void StartMenu::homeBanner() {
  const UiFonts& fonts = uiFonts();
  const bool empty = recentEntries().empty();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const float left = window->Pos.x, right = window->Pos.x + window->Size.x;
  const float top = cursor.y - window->WindowPadding.y;
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The false replaces the current clip rectangle rather than intersecting with it, as that one
  // would cut the band off near the padding.
  list->PushClipRect(window->Pos, ImVec2(right, window->Pos.y + window->Size.y), false);
  list->AddRectFilled(ImVec2(left, top), ImVec2(right, top + 250.0f), IM_COL32(0, 0, 0, 255));
  if (homeArt != 0 && homeArtSize[1] > 0) {
    const float w = float(homeArtSize[0]), h = float(homeArtSize[1]);
    // The art is scaled to a height of 400 px unless the room right of the 560 px text column,
    // less a gap of 24, is narrower. Art of 1600 x 800 would be 800 wide; with right = 1400 and
    // the cursor at 272 there is room for 544, so it becomes 544 x 272. At 280 px or less it is
    // left out.
    const float imageWidth = std::min(w * 400.0f / h, right - (cursor.x + 560.0f + 24.0f));
    if (imageWidth > 280.0f) {
      const float imageHeight = imageWidth * h / w;
      list->PushClipRect(ImVec2(right - imageWidth, top), ImVec2(right, top + 250.0f), true);
      // Puts the point 52 % down the picture at the middle of the band; what sticks out above and
      // below is clipped.
      const float y = top + 125.0f - 0.52f * imageHeight;
      list->AddImage(ImTextureID(uintptr_t(homeArt)), ImVec2(right - imageWidth, y),
                     ImVec2(right, y + imageHeight));
      list->PopClipRect();
    }
  }
  list->AddLine(ImVec2(left, top + 249.0f), ImVec2(right, top + 249.0f), IM_COL32(36, 36, 36, 255));
  list->PopClipRect();
  ImGui::SetCursorScreenPos(ImVec2(cursor.x, top + 46.0f));
  const ImVec4 grey(0.64f, 0.64f, 0.64f, 1.0f);
  spacedCaption("Home", grey);
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
  styledText(fonts.semiBold, 34.0f, ImVec4(1, 1, 1, 1), "%s",
             empty ? "Welcome to Tarvane" : "Welcome back");
  ImGui::Dummy(ImVec2(1.0f, 2.0f));
  ImGui::PushFont(faceOr(fonts.regular));
  // The scale is worked out from the font just pushed, so it has to follow PushFont. It is set
  // back to 1 before the font is popped.
  ImGui::SetWindowFontScale(16.0f / ImGui::GetFont()->FontSize);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 560.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, grey);
  ImGui::TextUnformatted(
      empty ? "Start with a map, a single piece of land, or a project that joins several maps "
              "together."
            : "Pick up where you left off, or start something new.");
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  // A fixed place 28 px under the band, so the page below doesn't shift with the length of the
  // texts.
  ImGui::SetCursorScreenPos(ImVec2(cursor.x, top + 278.0f));
}

void StartMenu::pageLibrary(bool projects, const MenuState& state) {
  const FrameColours c = frameColours();
  const UiFonts& fonts = uiFonts();
  // Holds pointers into the library's own lists, so filtering and sorting copy no entries. They
  // must not be kept beyond this frame, as a rescan may change those lists.
  std::vector<const LibraryEntry*> list;
  for (const LibraryEntry& e : projects ? library.projects : library.maps) list.push_back(&e);
  for (const LibraryEntry& e : library.otherRecent)
    if (e.isProject == projects) list.push_back(&e);
  // Taken before the filter, so the subtitle keeps giving the size of the library while a search
  // narrows the tiles.
  const size_t total = list.size();
  const std::string search = lowerCase(searchText);
  if (!search.empty()) filterByName(list, search);
  sortLibrary(list, sortOrder);

  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float available = ImGui::GetContentRegionAvail().x;
  styledText(fonts.bold, 30.0f, c.text, "%s", projects ? "Projects" : "Maps");
  styledText(fonts.regular, 15.0f, c.muted, "%zu %s%s", total,
             total == 1 ? (projects ? "project" : "map") : (projects ? "projects" : "maps"),
             projects ? " · each holds several maps arranged side by side"
                      : " · each is a single piece of land");

  const float newWidth = projects ? 138.0f : 118.0f;
  // Works back from the right edge: 96 for \"Open...\", a gap of 8, the \"new\" button, and 178
  // for the first button with its gap. With 1000 px available and a \"new\" button of 118 the row
  // starts at 600.
  ImVec2 at(top.x + available - newWidth - 96.0f - 8.0f - 178.0f, top.y + 6.0f);
  ImGui::SetCursorScreenPos(at);
  if (iconButton("addmap", IconTiles, projects ? "Add map to project" : "Add to a project",
                 ImVec2(170.0f, 36.0f), ButtonPlain,
                 "Move a map that isn't in a project yet into one")) {
    // The form's earlier choices are dropped before it is requested again.
    addMapSelection.clear();
    addProjectSelection.clear();
    addNewProjectName[0] = '\0';
    addMapRequested = true;
  }
  at.x += 178.0f;
  ImGui::SetCursorScreenPos(at);
  if (iconButton("new", IconPlus, projects ? "New project" : "New map", ImVec2(newWidth, 36.0f),
                 ButtonAccent))
    projects ? openNewProjectModal() : openNewMapModal();
  at.x += newWidth + 8.0f;
  ImGui::SetCursorScreenPos(at);
  if (iconButton("open", IconFolder, "Open...", ImVec2(96.0f, 36.0f), ButtonPlain))
    projects ? beginOpenProject() : beginOpenMap();

  ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 62.0f));
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float fontSize = ImGui::GetFontSize();
  // The 34 px on the left keep the typed text clear of the magnifier drawn over the field. The
  // vertical padding makes up the field's height to 34 px for whatever font size is current.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(34.0f, (34.0f - fontSize) * 0.5f));
  ImGui::SetNextItemWidth(std::min(available * 0.45f, 360.0f));
  // Has to come directly before the input, because the call applies to the next item. The flag is
  // cleared so that the focus is taken once and the user can leave the field again.
  if (focusSearch) {
    ImGui::SetKeyboardFocusHere();
    focusSearch = false;
  }
  ImGui::InputTextWithHint("##search", projects ? "Search projects" : "Search maps", searchText,
                           sizeof searchText);
  ImGui::PopStyleVar();
  drawIcon(ImGui::GetWindowDrawList(), IconMagnifier, ImVec2(row.x + 17.0f, row.y + 17.0f), 14.0f,
           u32(c.muted), 1.5f);
  // Texts drawn where they sit on the 34-px row: after a framed item a
  // text item would take the frame's padding again.
  ImDrawList* rowList = ImGui::GetWindowDrawList();
  const ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  const float textY = row.y + (34.0f - fontSize) * 0.5f;
  ImGui::SameLine(0.0f, 12.0f);
  const float sortX = ImGui::GetCursorScreenPos().x;
  rowList->AddText(ImVec2(sortX, textY), disabled, "Sort by");
  ImGui::SetCursorScreenPos(ImVec2(sortX, row.y));
  ImGui::Dummy(ImVec2(ImGui::CalcTextSize("Sort by").x, 34.0f));
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row.y));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10.0f, (34.0f - fontSize) * 0.5f));
  ImGui::SetNextItemWidth(150.0f);
  // The positions in this list are the order numbers that sortLibrary tests, so the two must be
  // changed together. A new choice takes effect in the next frame, as the list was sorted above.
  const char* orders[] = {"Last opened", "Name", "Last modified"};
  ImGui::Combo("##sort", &sortOrder, orders, 3);
  ImGui::PopStyleVar();
  const std::string& libraryFolder = projects ? config->paths.projects : config->paths.maps;
  const std::string folder = homeRelativePath(libraryFolder);
  const float folderWidth = ImGui::CalcTextSize(folder.c_str()).x;
  // Measures the very text of the link below, so the two strings have to stay the same for the
  // folder and the link to end at the right edge.
  const float linkWidth = ImGui::CalcTextSize("Show in Finder").x;
  const float folderX = row.x + available - folderWidth - linkWidth - 18.0f;
  rowList->AddText(ImVec2(folderX, textY), disabled, folder.c_str());
  ImGui::SetCursorScreenPos(ImVec2(folderX + folderWidth + 14.0f, textY));
  if (linkButton("Show in Finder")) revealInExplorer(libraryFolder);
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 34.0f));
  ImGui::Dummy(ImVec2(1.0f, 16.0f));

  // An empty library without a search still goes to tileGrid, which then shows the tile for
  // creating the first entry.
  if (list.empty() && !search.empty())
    styledText(fonts.regular, 15.0f, c.muted, "Nothing matches \"%s\".", searchText);
  else
    tileGrid(projects ? "projects" : "maps", list, 230.0f, 0, projects ? 1 : 0, state);
}

// newKind puts a tile for a new map (0) or project (1) in the first cell, and a negative number
// leaves it out. maxRows of 0 means no limit. The number of columns is kept in gridColumns for the
// arrow keys of the next frame.
void StartMenu::tileGrid(const char* id, const std::vector<const LibraryEntry*>& entries,
                         float minWidth, int32_t maxRows, int32_t newKind, const MenuState& state) {
  ImGui::PushID(id);
  const TileLayout l = tileLayout(ImGui::GetContentRegionAvail().x, minWidth);
  const int32_t first = newKind >= 0 ? 1 : 0;
  // From here on cells counts the \"new\" tile as well, so cell i shows entry i - first: with that
  // tile and 9 entries there are 10 cells, and cell 3 shows entry 2.
  int32_t cells = int32_t(entries.size()) + first;
  if (maxRows > 0) cells = std::min(l.columns * maxRows, cells);
  gridColumns = l.columns;
  // Just the tiles that are really shown are listed, so the keys cannot select an entry cut off by
  // maxRows.
  for (int32_t i = first; i < cells; ++i) navPaths.push_back(entries[size_t(i - first)]->path);
  for (int32_t i = 0; i < cells; ++i) {
    // Between rows ImGui adds its item spacing twice, after the tile and after the Dummy, so both
    // are taken off: with a spacing of 8 the Dummy is 2 px high and the gap comes to 18.
    if (i % l.columns != 0)
      ImGui::SameLine(0.0f, 18.0f);
    else if (i > 0)
      ImGui::Dummy(ImVec2(1.0f, 18.0f - ImGui::GetStyle().ItemSpacing.y * 2.0f));
    if (i < first) {
      newTile(newKind == 1, l.tileWidth, l.tileHeight);
    } else {
      const LibraryEntry& e = *entries[size_t(i - first)];
      libraryTile(e, l.tileWidth, l.tileHeight, e.path == selectedPath, state);
    }
  }
  ImGui::PopID();
}

// An invisible button takes the whole tile's space and input, and everything visible is then
// painted over it from the saved corner p. The return value tells whether the mouse is over the
// tile.
bool StartMenu::libraryTile(const LibraryEntry& entry, float w, float h, bool selected,
                            const MenuState& state) {
  const FrameColours c = frameColours();
  const ThemeColours& t = themeColours();
  const UiFonts& fonts = uiFonts();
  ImGui::PushID(entry.path.c_str());
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##tile", ImVec2(w, h),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  const bool hovered = ImGui::IsItemHovered();
  // Either button selects, so the context menu belongs to the selected tile. The selected
  // parameter was worked out before this, so the outline follows in the next frame.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left) || ImGui::IsItemClicked(ImGuiMouseButton_Right))
    selectedPath = entry.path;
  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
    pendingAction = AppAction{ActionOpen, entry.path};
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("ctx");
  // SetScrollHereY refers to the last item, so it must stay close behind the button. The flag is
  // set by the arrow keys alone, which keeps a mouse click from moving the page.
  if (selected && scrollToSelection) {
    ImGui::SetScrollHereY(0.5f);
    scrollToSelection = false;
  }
  if (hovered && !ImGui::IsPopupOpen("ctx"))
    ImGui::SetTooltip("%s\nDouble-click or Enter to open, right-click for more",
                      entry.path.c_str());

  ImDrawList* list = ImGui::GetWindowDrawList();
  // The preview's height must be computed as in tileLayout, because the 58 px for the texts are
  // counted from this edge.
  const ImVec2 q(p.x + w, p.y + std::floor(w * 0.64f));
  const ImU32 background = u32(lineworkColour(entry.isProject ? ImVec4(0.94f, 0.955f, 0.975f, 1.0f)
                                                              : ImVec4(0.985f, 0.99f, 1.0f, 1.0f)));
  const MapSummary& summary = summaries.get(entry.path, entry.isProject);
  if (summary.ready) {
    // Drawn 1 px smaller on each side so that the picture doesn't lie under the border.
    drawThumbnail(list, summary.texture, summary.width, summary.height,
                  ImVec2(p.x + 1.0f, p.y + 1.0f), ImVec2(q.x - 1.0f, q.y - 1.0f), background);
  } else {
    list->AddRectFilled(p, q, background);
    if (summary.failed) {
      const char* text = "Preview unavailable";
      const ImVec2 size = ImGui::CalcTextSize(text);
      list->AddText(ImVec2((p.x + q.x - size.x) * 0.5f, (p.y + q.y - size.y) * 0.5f),
                    u32(lineworkColour(ImVec4(0.47f, 0.51f, 0.59f, 1.0f))), text);
    } else {
      // Neither ready nor failed means the preview is still to come: a faint grid with a band of
      // light passing over it.
      const LineworkPalette& paper = lineworkDarkFlag();
      for (float x = p.x + 12.0f; x < q.x; x += 16.0f)
        list->AddLine(ImVec2(x, p.y), ImVec2(x, q.y), u32(paper.gridMinor));
      for (float y = p.y + 12.0f; y < q.y; y += 16.0f)
        list->AddLine(ImVec2(p.x, y), ImVec2(q.x, y), u32(paper.gridMinor));
      // The value runs from 0 to 1.4 in 1.75 seconds, which takes the band's centre from 0.2 of
      // the width left of the tile to 0.2 right of it. The band is cut to the tile's edges; on a
      // tile 400 px wide it starts with its centre at -80 and lies wholly outside, which the
      // comparison of x1 and x0 catches.
      const float band = float(std::fmod(ImGui::GetTime() * 0.8, 1.4));
      const float centre = (band - 0.2f) * w + p.x;
      const float x0 = std::max(centre - 60.0f, p.x), x1 = std::min(centre + 60.0f, q.x);
      if (x1 > x0)
        list->AddRectFilledMultiColor(
            ImVec2(x0, p.y), ImVec2(x1, q.y), u32(withAlpha(paper.background, 0.0f)),
            u32(withAlpha(paper.background, 0.6f)), u32(withAlpha(paper.background, 0.6f)),
            u32(withAlpha(paper.background, 0.0f)));
    }
  }
  // Selection goes before hover, and its thicker frame sits 1 px outside the preview.
  if (selected)
    list->AddRect(ImVec2(p.x - 1.0f, p.y - 1.0f), ImVec2(q.x + 1.0f, q.y + 1.0f), u32(t.accent),
                  0.0f, 0, 2.5f);
  else if (hovered)
    list->AddRect(p, q, u32(withAlpha(t.accent, t.accent.w * 0.6f)), 0.0f, 0, 1.5f);
  else
    list->AddRect(p, q, u32(t.border), 0.0f, 0, 1.0f);
  drawBadge(list, ImVec2(p.x + 8.0f, p.y + 8.0f), entry.isProject ? IconTiles : IconCurveFrame,
            entry.isProject ? "PROJECT" : "MAP", 0xE1000000u, IM_COL32(255, 255, 255, 255));
  // Only the document's path is made canonical here; the entry's path is compared as it stands and
  // so has to be in that form already.
  if (state.documentOpen && canonicalPath(state.documentPath) == entry.path)
    drawBadge(list, ImVec2(q.x - 62.0f, p.y + 8.0f), 16, state.documentDirty ? "EDITED" : "OPEN",
              u32(t.accent), u32(t.accentText));
  clippedText(list, fonts.semiBold, 15.0f, ImVec2(p.x, q.y + 9.0f), ImVec2(p.x + w, q.y + 29.0f),
              u32(c.text), entry.name);
  // A copy, since the time is appended to it and the summary must keep its own text. A summary
  // \"A\" opened at a time shown as \"B\" reads \"A  ·  opened B\"; an entry never opened shows
  // when it was edited instead.
  std::string line = summary.line;
  const double when = entry.lastOpened > 0.0 ? entry.lastOpened : entry.modified;
  const std::string relative = relativeTime(when);
  if (!relative.empty()) {
    if (!line.empty()) line += "  ·  ";
    line += (entry.lastOpened > 0.0 ? "opened " : "edited ") + relative;
  }
  clippedText(list, fonts.regular, 13.0f, ImVec2(p.x, q.y + 31.0f), ImVec2(p.x + w, q.y + 49.0f),
              u32(c.muted), line);
  // Must stay before PopID: the \"ctx\" popup was opened inside the id scope of this entry's path.
  tileMenu(entry, state);
  ImGui::PopID();
  return hovered;
}

// The whole tile is clickable, its two lines of text included. A click merely requests the form,
// which draw handles after the page.
bool StartMenu::newTile(bool project, float w, float h) {
  const FrameColours c = frameColours();
  const ThemeColours& t = themeColours();
  const UiFonts& fonts = uiFonts();
  ImGui::PushID("newtile");
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##new", ImVec2(w, h));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  // The same proportion as in libraryTile, so that the frame and the texts line up with the tiles
  // beside it.
  const ImVec2 q(p.x + w, p.y + std::floor(w * 0.64f));
  ImDrawList* list = ImGui::GetWindowDrawList();
  if (hovered) list->AddRectFilled(p, q, u32(t.frameHover));
  const ImU32 edge = u32(hovered ? t.accent : t.faint);
  // The four sides are drawn clockwise, each beginning with a dash at its corner, so no corner is
  // left open.
  dashedLine(list, p, ImVec2(q.x, p.y), edge);
  dashedLine(list, ImVec2(q.x, p.y), q, edge);
  dashedLine(list, q, ImVec2(p.x, q.y), edge);
  dashedLine(list, ImVec2(p.x, q.y), p, edge);
  const ImVec2 centre((p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f);
  list->AddCircleFilled(centre, 26.0f, u32(hovered ? t.accent : t.panel), 40);
  drawIcon(list, IconPlus, centre, 22.0f, u32(hovered ? t.accentText : c.text), 2.2f);
  list->AddText(faceOr(fonts.semiBold), 15.0f, ImVec2(p.x, q.y + 10.0f), u32(c.text),
                project ? "New project" : "New map");
  list->AddText(faceOr(fonts.regular), 13.0f, ImVec2(p.x, q.y + 31.0f), u32(c.muted),
                project ? "Arrange several maps together" : "Start from a terrain template");
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (clicked) project ? openNewProjectModal() : openNewMapModal();
  return clicked;
}

}  // namespace tarvane
