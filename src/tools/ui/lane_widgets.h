#pragma once

#include <imgui.h>

#include <cstdint>

namespace tarvane {

// The Lanes panel's rows and the markings and lane-type lists, shared with
// the lane sections of the Inspector.

// Size of a lane picture, pixels.
inline constexpr float kLanePictureWidth = 54.0f;
inline constexpr float kLanePictureHeight = 36.0f;
inline constexpr int32_t kLanePictureCount = 13;

// One mode row: picture, title and a wrapped description (may be null or
// empty); true when it was clicked this frame.
bool laneModeButton(const char* id, int32_t picture, const char* title, const char* description,
                    bool selected);
// One of the thirteen pictures in its 54 x 36 px box; other numbers leave
// the box empty.
void drawLanePicture(ImDrawList* list, int32_t picture, ImVec2 corner, bool selected);
// The twelve markings; true when one was picked.
bool markingCombo(const char* label, int32_t& marking);
// The lane types under "Type"; true with the type when another one is chosen.
bool laneTypeCombo(int32_t& type);

}  // namespace tarvane
