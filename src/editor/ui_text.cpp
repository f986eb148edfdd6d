#include "editor/ui_text.h"

namespace tarvane {

std::string relativeTime(double) { return {}; }
std::string relativeTime(double, double) { return {}; }
const char* shortcutLabel(const char* text) { return text; }
std::string overflowMessage(const char*, const char*, float) { return {}; }
bool reportOverflow(const std::string&, std::FILE*) { return false; }
bool overflowReportsOn() { return false; }

}  // namespace tarvane
