#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/catalog.h"
#include "render/rgba_image.h"
#include "shell/app_action.h"
#include "shell/file_dialogs.h"
#include "startmenu/library.h"
#include "startmenu/map_summaries.h"
#include "startmenu/new_document.h"

struct ImDrawList;
struct ImVec2;

namespace tarvane {

struct AppConfig;
struct FrameColours;

// What the main loop tells the start screen each frame.
struct MenuState {
  std::string documentName;
  std::string documentPath;
  bool documentOpen = false;
  bool documentDirty = false;
  bool documentIsProject = false;
};

// Pages of the sidebar.
enum StartPage : int32_t { PageHome, PageMaps, PageProjects, PageSettings, PageAbout };

// The window's content while no document is shown: a sidebar of pages, the
// library as tiles, the toast. It never opens or saves a document itself:
// draw returns the AppAction the shell carries out. Constructed and
// destroyed with the GL context current.
class StartMenu {
 public:
  // The summaries' clock is for tests; the steady clock by default.
  explicit StartMenu(AppConfig* config, MapSummaries::Clock clock = {});
  ~StartMenu();
  StartMenu(const StartMenu&) = delete;
  StartMenu& operator=(const StartMenu&) = delete;

  AppAction draw(const MenuState& state);
  // Feedback for 3.5 s, or 6 s for an error, fading over its last half second.
  void toast(const std::string& text, bool isError);
  // Switches the page and rescans the library.
  void setPage(int32_t page);
  void rescan();
  void openNewMapModal();
  void openNewProjectModal();
  void beginOpenMap();
  void beginOpenProject();
  std::vector<const LibraryEntry*> recentEntries() const { return library.recentEntries(*config); }
  std::vector<const LibraryEntry*> looseMaps() const { return library.looseMaps(); }
  // Moves a loose map into the project; false with the reason, the map in place.
  bool addMapToProject(const std::string& mapPath, const std::string& projectFolder,
                       std::string* error);

  // Read by the pages and by tests.
  AppConfig* config;
  MapSummaries summaries;
  Library library;
  AppAction pendingAction;
  int32_t page = PageHome;
  double lastScan = -1e9;
  uint32_t mapIllustration = 0, projectIllustration = 0;
  int32_t illustrationSize[2] = {0, 0};
  uint32_t homeArt = 0;
  int32_t homeArtSize[2] = {0, 0};
  int32_t seenThemeRevision = -1;
  char searchText[128] = {};
  int32_t sortOrder = 0;  // 0 last opened, 1 name, 2 last modified
  std::string selectedPath;
  bool scrollToSelection = false;
  int32_t gridColumns = 1;
  std::vector<std::string> navPaths;
  std::string toastText;
  bool toastIsError = false;
  double toastUntil = 0.0;
  bool focusSearch = false;
  // New map and new project modals.
  bool newMapRequested = false, newProjectRequested = false;
  char folderBuffer[1024] = {};
  char nameBuffer[128] = {};
  uint32_t variationSeed = 1;
  int32_t terrainTemplate = 3;  // Hills
  int32_t sizeChoice = 1;       // 512 m, 1 km, 2 km, 4 km, custom
  float customSize[2] = {1024.0f, 1024.0f};
  uint32_t templatePreviews[8] = {};
  int32_t templatePreviewSizes[8][2] = {};
  TemplatePreviewKey previewKey;
  int32_t templatePreviewRenders = 0;  // previews drawn so far, for tests
  // Rename and Move to Trash.
  std::string tileTarget;
  bool tileTargetIsProject = false;
  bool renameRequested = false, trashRequested = false;
  char renameBuffer[128] = {};
  // Add map to project.
  bool addMapRequested = false;
  std::string addMapSelection, addProjectSelection;
  char addNewProjectName[128] = {};
  DialogTask dialog;
  // Where the desktop has no file dialog, a modal asks for the path a dialog
  // of this kind would choose (1 open map, 2 open project, 3 and 4 the folder
  // of a new map or project, 5 import).
  bool importPathRequested = false;
  int32_t importPathKind = 5;
  char importPathBuffer[1024] = {};
  std::string importPathError;
  // Crash reports of earlier runs: sent once per run, once the user agrees.
  std::vector<std::string> pendingCrashReports;
  bool crashReportsChecked = false;
  // The privacy section's preview of the next usage report.
  bool showSentPreview = false;
  // The clock of the toast and the rescan (steady seconds).
  MapSummaries::Clock clock;

 private:
  void followLook();
  void takeDialogResult();
  void takeKeys(const MenuState& state);
  void drawDialogOverlay(const FrameColours& c);
  void sidebar(const MenuState& state);
  void navItem(int icon, const char* label, int32_t target, int32_t count);
  void pageHome(const MenuState& state);
  void homeBanner();
  void pageLibrary(bool projects, const MenuState& state);
  void tileGrid(const char* id, const std::vector<const LibraryEntry*>& entries, float minWidth,
                int32_t maxRows, int32_t newKind, const MenuState& state);
  bool libraryTile(const LibraryEntry& entry, float w, float h, bool selected,
                   const MenuState& state);
  bool newTile(bool project, float w, float h);
  void drawToast();
  void pageSettings();
  void privacySection();
  void storageRow(const char* label, const std::string& folder);
  void pageAbout();
  void newMapModal();
  void newProjectModal();
  // The file dialog of an import, or the Import modal without one.
  void chooseImportFile(const std::string& title);
  // The path modal for a dialog kind, filled with a starting path.
  void askPath(int32_t kind, const std::string& start);
  // Draws the path modal; the folder kinds open over their New map or New
  // project modal, so they are drawn inside it (nested true).
  void importPathModal(bool nested = false);
  void takeChosenPath(int32_t kind, const std::string& chosen);
  void refreshTemplatePreviews();
  void renameAndTrashModals();
  void addMapModal(const MenuState& state);
  bool pickerRow(const LibraryEntry* entry, const char* title, const std::string& subtitle,
                 bool selected, bool enabled);
  void sendPendingCrashReports();
  void recoveryCard();
  void updateCard();
  void tileMenu(const LibraryEntry& entry, const MenuState& state);
};

// The grid of tileGrid: columns k, tile width, preview height, tile height.
struct TileLayout {
  int32_t columns = 1;
  float tileWidth = 0.0f;
  float previewHeight = 0.0f;
  float tileHeight = 0.0f;
};
TileLayout tileLayout(float available, float minWidth);

// The page's view of the library: search (ASCII-insensitive) then a stable
// sort by order (0 last opened, 1 name, 2 last modified).
void filterByName(std::vector<const LibraryEntry*>& entries, const std::string& lowerSearch);
void sortLibrary(std::vector<const LibraryEntry*>& entries, int32_t order);

// The texture holding the image, made through the summaries' texture hooks;
// the id unchanged for an empty image or without hooks.
uint32_t uploadTexture(const RgbaImage& image, uint32_t texture);
// The GL side of the hooks, for the program to install.
SummaryTextureHooks glTextureHooks();
// The texture covering the rectangle, cropped about its centre, never
// distorted; nothing for texture 0 or an empty size.
void drawImageCover(ImDrawList* list, uint32_t texture, int32_t width, int32_t height, ImVec2 min,
                    ImVec2 max);
// A text link; true when clicked.
bool linkButton(const char* label, const char* id = nullptr);

// The About page's tables: the verified packs' rows (between the table's
// begin and end) and the whole table of the software and fonts.
void assetCredits(const std::vector<AssetPack>& packs);
void softwareCredits(const char* tableId, float width);

// One row of the software table.
struct SoftwareCredit {
  std::string name;  // with the version linked into this build
  std::string by;
  std::string licence;
  std::string url;
};
const std::vector<SoftwareCredit>& softwareCreditRows();

}  // namespace tarvane
