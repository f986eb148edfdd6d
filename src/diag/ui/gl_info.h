#pragma once

#include <string>
#include <vector>

#include "diag/system_info.h"

namespace tarvane {

// Reads the driver's vendor, renderer, version and GLSL version ("?" for a
// missing text) and version numbers into the process-wide GlInfo and logs
// them. Needs a current context with loaded GL functions.
void queryGlInfo();

// Names whatever OpenGL the computer offers when the 4.1 core context could
// not be had: a hidden 64 x 64 window with the driver's default context.
// The renderer says "no OpenGL context could be created at all" when not even
// that works. Needs GLFW initialised and no context current on this thread.
GlInfo probeOpenGl();

// Turns on the driver's synchronous debug messages into the log when the
// context offers GL_KHR_debug; returns whether it did.
bool enableGlDebugOutput();

// One line per monitor, the primary first; installed at start-up with
// setDisplayLinesQuery so that systemSummary lists the displays.
std::vector<std::string> monitorDisplayLines();

}  // namespace tarvane
