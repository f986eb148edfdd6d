/*
 * Draws the About page: logo, version, a button for the licence texts, and two credit tables for
 * assets and software. Both tables share one pair of begin and end helpers, and the row functions
 * fill whichever table is open. The library versions come from the headers at compile time, except
 * assimp's, which is asked of the linked library. The page is laid out anew on each call, so every
 * style, font and ID pushed must be popped again before it ends.
 */
#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <assimp/version.h>
#include <curl/curlver.h>
#include <imgui.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <glm/detail/setup.hpp>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>

#include "kit/ui/fonts.h"
#include "kit/ui/icons.h"
#include "kit/ui/widgets.h"
#include "render/asset_catalog.h"
#include "shell/shell_services.h"
#include "shell/user_paths.h"
#include "startmenu/ui/start_menu.h"
#include "startmenu/ui/start_menu_style.h"

namespace tarvane {

namespace {

// Two steps are needed because # does not expand its argument: used directly on GLM_VERSION_MAJOR
// it would give that name as text. Passing through the second macro expands it to its number
// first, and the neighbouring string literals then join into one.
#define TARVANE_TEXT(x) #x
#define TARVANE_NUMBER(x) TARVANE_TEXT(x)

std::string assimpVersion() {
  return std::to_string(aiGetVersionMajor()) + "." + std::to_string(aiGetVersionMinor()) + "." +
         std::to_string(aiGetVersionPatch());
}

// The credits tables' shared look: shaded alternate rows, 8 x 7 px cells.
bool beginCreditsTable(const char* id, float width) {
  // Both pushes stay in force while the rows are drawn and are undone in endCreditsTable, which
  // must be called exactly when this returns true.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f, 7.0f));
  // Plain rows become transparent, so only the alternate rows are shaded.
  ImGui::PushStyleColor(ImGuiCol_TableRowBg, ImVec4(0, 0, 0, 0));
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH |
                                ImGuiTableFlags_PadOuterX | ImGuiTableFlags_SizingStretchProp;
  // ImGui wants no EndTable for a table that did not begin, so this path undoes the pushes itself.
  if (!ImGui::BeginTable(id, 3, flags, ImVec2(width, 0.0f))) {
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    return false;
  }
  // The weights share out the width: of 900 px the columns get about 377, 290 and 232, less
  // padding.
  ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch, 1.3f);
  ImGui::TableSetupColumn("By", ImGuiTableColumnFlags_WidthStretch, 1.0f);
  ImGui::TableSetupColumn("License", ImGuiTableColumnFlags_WidthStretch, 0.8f);
  ImGui::PushFont(faceOr(uiFonts().semiBold));
  // Scales the font just pushed to 13 px whatever size it was loaded at: a 26 px face gets 0.5.
  // The scale belongs to the window and must go back to 1, or the rows below would shrink too.
  ImGui::SetWindowFontScale(13.0f / ImGui::GetFont()->FontSize);
  ImGui::TableHeadersRow();
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  return true;
}

void endCreditsTable() {
  ImGui::EndTable();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

void creditsHeading(const char* text) {
  ImGui::Dummy(ImVec2(1.0f, 6.0f));
  styledText(uiFonts().semiBold, 17.0f, frameColours().text, "%s", text);
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
}

}  // namespace

// The rows are built on the first call and kept, so the reference returned stays valid. pugixml
// packs its version into one number: 1140 gives 1140 / 1000 = 1 and 1140 % 1000 / 10 = 14, shown
// as "1.14".
const std::vector<SoftwareCredit>& softwareCreditRows() {
  // Names carry the versions this build was compiled and linked with.
  static const std::vector<SoftwareCredit> rows = {
      {"GLFW " TARVANE_NUMBER(GLFW_VERSION_MAJOR) "." TARVANE_NUMBER(
           GLFW_VERSION_MINOR) "." TARVANE_NUMBER(GLFW_VERSION_REVISION),
       "Marcus Geelnard, Camilla Löwy and contributors", "zlib/libpng", "https://www.glfw.org"},
      {std::string("Dear ImGui ") + IMGUI_VERSION, "Omar Cornut and contributors", "MIT",
       "https://github.com/ocornut/imgui"},
      {"GLM " TARVANE_NUMBER(GLM_VERSION_MAJOR) "." TARVANE_NUMBER(GLM_VERSION_MINOR) "." TARVANE_NUMBER(
           GLM_VERSION_PATCH) "." TARVANE_NUMBER(GLM_VERSION_REVISION),
       "G-Truc Creation", "MIT", "https://github.com/g-truc/glm"},
      {"stb_image, stb_image_write, stb_truetype", "Sean Barrett", "MIT / Public domain",
       "https://github.com/nothings/stb"},
      {"JSON for Modern C++ " TARVANE_NUMBER(NLOHMANN_JSON_VERSION_MAJOR) "." TARVANE_NUMBER(
           NLOHMANN_JSON_VERSION_MINOR) "." TARVANE_NUMBER(NLOHMANN_JSON_VERSION_PATCH),
       "Niels Lohmann", "MIT", "https://json.nlohmann.me"},
      {"Open Asset Import Library (assimp) " + assimpVersion(), "The assimp team", "BSD 3-Clause",
       "https://www.assimp.org"},
      {std::string("zlib ") + ZLIB_VERSION, "Jean-loup Gailly and Mark Adler", "zlib",
       "https://zlib.net"},
      {"pugixml " + std::to_string(PUGIXML_VERSION / 1000) + "." +
           std::to_string(PUGIXML_VERSION % 1000 / 10),
       "Arseny Kapoulkine", "MIT", "https://pugixml.org"},
      {std::string("libcurl ") + LIBCURL_VERSION, "Daniel Stenberg and contributors", "curl",
       "https://curl.se"},
      {std::string("glad ") + GLAD_GENERATOR_VERSION + " (OpenGL loader)", "David Herberth",
       "CC0 1.0 / Apache 2.0", "https://github.com/Dav1dde/glad"},
      {"Open Sans typeface", "Steve Matteson", "Apache 2.0",
       "https://github.com/googlefonts/opensans"},
  };
  return rows;
}

#undef TARVANE_NUMBER
#undef TARVANE_TEXT

// Writes rows into the table that is already open, so it must be called between beginCreditsTable
// and endCreditsTable.
void assetCredits(const std::vector<AssetPack>& packs) {
  const FrameColours c = frameColours();
  for (const AssetPack& pack : packs) {
    // Skipped before PushID, so the ID stack stays balanced.
    if (!pack.verified) continue;
    // Packs by the same author have links with the same label; the folder keeps their IDs apart.
    ImGui::PushID(pack.folder.c_str());
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(pack.name.c_str());
    // Public-domain packs ask for no credit line.
    if (!pack.attribution.empty() && pack.licence.find("CC0") == std::string::npos) {
      ImGui::PushStyleColor(ImGuiCol_Text, c.muted);
      // Passed through "%s" because TextWrapped takes a format, and a percent sign in the credit
      // would be read as one.
      ImGui::TextWrapped("%s", pack.attribution.c_str());
      ImGui::PopStyleColor();
    }
    ImGui::TableNextColumn();
    if (!pack.url.empty()) {
      // The author's name is a link only when the pack has an address; otherwise it is plain text.
      if (linkButton(pack.author.c_str())) openWithShell(pack.url);
    } else {
      ImGui::TextUnformatted(pack.author.c_str());
    }
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(pack.licence.c_str());
    ImGui::PopID();
  }
}

// The caller gives the table ID, so that tables in one window do not share their state.
void softwareCredits(const char* tableId, float width) {
  if (!beginCreditsTable(tableId, width)) return;
  for (const SoftwareCredit& row : softwareCreditRows()) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    if (linkButton(row.name.c_str())) openWithShell(row.url);
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(row.by.c_str());
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(row.licence.c_str());
  }
  endCreditsTable();
}

void StartMenu::pageAbout() {
  const FrameColours c = frameColours();
  const UiFonts& fonts = uiFonts();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // Painted straight into the draw list, which does not move the layout cursor; the text beside it
  // is therefore placed by hand, 92 px in for the 72 px logo and a 20 px gap.
  drawLogo(ImGui::GetWindowDrawList(), p, 72.0f);
  ImGui::SetCursorScreenPos(ImVec2(p.x + 92.0f, p.y + 4.0f));
  ImGui::BeginGroup();
  styledText(fonts.display, 38.0f, c.text, "Tarvane");
  styledText(fonts.regular, 15.0f, c.muted, "Version 0.9.0 · a road, terrain and map editor");
  ImGui::EndGroup();
  // Back to the left edge below the logo, however tall the text group came out. The Dummy that
  // follows is a real item, which ImGui needs to count the moved cursor into the content size.
  ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 72.0f));
  ImGui::Dummy(ImVec2(1.0f, 12.0f));
  // Capped at 900 px so that lines stay readable in a wide window; both tables use the same width.
  const float width = std::min(ImGui::GetContentRegionAvail().x, 900.0f);
  // The wrap position is an x within the window, not a width, so the cursor's own x is added.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::PushStyleColor(ImGuiCol_Text, c.muted);
  ImGui::TextWrapped(
      "Tarvane is built on the work of many people. Every 3D asset bundled with it is licensed for "
      "use in commercial products; the packs, their authors and licenses are listed below. Maps "
      "you make and export are yours.");
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
  if (iconButton("notices", IconInfo, "Full license texts", ImVec2(0.0f, 32.0f))) {
    const std::string notices = config->paths.root + "/THIRD_PARTY_NOTICES.md";
    // With an error code exists does not throw; a path that cannot be checked is reported as
    // missing.
    std::error_code ec;
    if (std::filesystem::exists(notices, ec))
      openWithShell(notices);
    else
      toast("THIRD_PARTY_NOTICES.md is missing from this installation.", true);
  }
  creditsHeading("3D models and textures");
  if (beginCreditsTable("assets", width)) {
    assetCredits(AssetCatalog::packs());
    endCreditsTable();
  }
  creditsHeading("Software and fonts");
  softwareCredits("software", width);
  ImGui::PopTextWrapPos();
}

}  // namespace tarvane
