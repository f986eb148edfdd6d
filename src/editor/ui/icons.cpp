/*
 * Gives the icon, pictogram and logo calls empty bodies, so calling them draws nothing.
 */
#include "editor/ui/icons.h"

namespace tarvane {

void drawIcon(ImDrawList*, int, ImVec2, float, ImU32, float) {}
void drawPictogram(ImDrawList*, int, ImVec2, float, const ImVec4&) {}
void drawLogo(ImDrawList*, ImVec2, float) {}

}  // namespace tarvane
