/*
 * Defines the editor's widget functions: beginWindow forwards to ImGui::Begin, and the others draw
 * nothing. The buttons, options and tiles report false, so a caller's branch for a click does not
 * run, and checkOption leaves the caller's bool unchanged.
 */
#include "editor/ui/widgets.h"

namespace tarvane {

// As with ImGui::Begin, ImGui::End must follow whatever this returns.
bool beginWindow(const char* title, bool* open, ImGuiWindowFlags flags) {
  return ImGui::Begin(title, open, flags);
}
bool iconButton(const char*, int, const char*, ImVec2, int, const char*) { return false; }
bool toolbarButton(const char*, int, const char*, bool, const char*, bool, float, float, float,
                   ImU32) {
  return false;
}
bool radioOption(const char*, const char*, const char*, bool) { return false; }
bool checkOption(const char*, const char*, const char*, bool*) { return false; }
void styledText(ImFont*, float, const ImVec4&, const char*, ...) {}
void bulletLine(const char*, ...) {}
void spacedCaption(const char*, const ImVec4&) {}
void sameLineIfFits(const char*, bool) {}
void checkOverflow(const char*) {}
bool assetTile(Editor&, int, float, bool) { return false; }
bool signButton(unsigned, int, float, float, bool, const char*) { return false; }
void drawStrip(const Profile&, float, float) {}

}  // namespace tarvane
