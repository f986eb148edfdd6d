#pragma once

#include <cstdio>
#include <string>

namespace tarvane {

// How long ago a moment was, in seconds since 1970: "just now", "3 minutes
// ago", "yesterday", ... then the local date ("5 Mar 2026"). Empty for a
// time of 0 or less (never set).
std::string relativeTime(double time);
// The same against a given now, for tests and for lists that share one now.
std::string relativeTime(double time, double now);

// A shortcut text as shown: every "Cmd" of the program's own texts reads
// "Ctrl". Built once per distinct text; the characters stay valid and
// unchanged until the program ends, so callers may keep the pointer.
const char* shortcutLabel(const char* text);

// "overflow: <where> (<window>) by <n> px", or empty when the content runs
// at most 1 px past the window's edge.
std::string overflowMessage(const char* where, const char* window, float overflow);
// Prints the message and a newline to out unless it equals the last message
// printed (uiLayout().lastOverflow); an empty message prints nothing.
// Returns whether it printed.
bool reportOverflow(const std::string& message, std::FILE* out = stderr);
// Whether overflows are reported at all: TARVANE_OVERFLOW is set, read once
// per process.
bool overflowReportsOn();

}  // namespace tarvane
