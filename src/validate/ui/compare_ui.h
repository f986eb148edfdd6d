#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>

namespace tarvane {

// The packed colour of a change kind (0 added, 1 removed, anything else
// changed) in the active palette, with the alpha given.
ImU32 changeColour(int32_t kind, float alpha);

// One row of the history list; a click on a row other than the current one
// records its index in clicked. time 0 shows none.
void historyRow(int* clicked, int index, const std::string& label, double time, bool current,
                bool undone);

}  // namespace tarvane
