#pragma once

#include <cstdint>
#include <string>

#include "model/types.h"
#include "render/rgba_image.h"
#include "shell/app_action.h"

namespace tarvane {

// Sides of a custom map extent, metres.
inline constexpr float kMinMapSide = 64.0f;
inline constexpr float kMaxMapSide = 8192.0f;
// Sizes of the template previews: longer side in pixels, smallest side in metres.
inline constexpr int32_t kTemplatePreviewPixels = 220;
inline constexpr float kMinPreviewSide = 16.0f;

// The extent (width, depth) in metres of a size choice: 512, 1024, 2048 or
// 4096 m square for 0..3, else the custom extent held to 64..8192 m.
vec2 newMapExtent(int32_t sizeChoice, vec2 customSize);

// The New map modal's creation check: the action to create the map
// folder/<sanitised name>.json, or false with the toast's text when the name
// is empty or taken (by a file or a folder).
bool makeNewMapAction(const std::string& folder, const std::string& typedName,
                      int32_t templateIndex, uint32_t seed, vec2 extent, AppAction& action,
                      std::string& error);
// The New project modal's: the folder folder/<sanitised name>.
bool makeNewProjectAction(const std::string& folder, const std::string& typedName,
                          AppAction& action, std::string& error);

// What the eight template previews were last built for; the zero key
// matches no extent the modal can have.
struct TemplatePreviewKey {
  uint32_t seed = 0;
  float width = 0.0f;
  float depth = 0.0f;
};

// The previews' extent for the map extent: each side at least 16 m.
vec2 templatePreviewExtent(vec2 extent);
// Whether previews built for key are out of date for seed and extent; when
// they are, key takes the new values.
bool takeTemplatePreviewKey(TemplatePreviewKey& key, uint32_t seed, vec2 extent);
// The plan picture of the template's terrain over the extent (about 97
// samples along the longer side), its longer side 220 pixels.
RgbaImage renderTemplatePreview(int32_t preset, uint32_t seed, vec2 extent);

}  // namespace tarvane
