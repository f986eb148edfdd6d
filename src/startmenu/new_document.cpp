/*
 * Turns what the New map and New project modals hold into an action for the program, and draws the
 * terrain previews of the templates. Nothing is created on disk here: the two checks only validate
 * the name and fill in the action. The previews are rebuilt when their key says that the seed or
 * extent has changed.
 */
#include "startmenu/new_document.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "geometry/terrain_gen.h"
#include "model/network.h"
#include "render/map_raster.h"
#include "startmenu/library.h"

namespace tarvane {

namespace {

namespace fs = std::filesystem;

bool somethingAt(const fs::path& path) {
  // A dangling link counts as something, and so does a path whose status cannot be read.
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

}  // namespace

vec2 newMapExtent(int32_t sizeChoice, vec2 customSize) {
  if (sizeChoice >= 0 && sizeChoice < 4) {
    // The side doubles with each choice: choice 2 gives 512 × 4 = 2048 m.
    const float side = 512.0f * float(1 << sizeChoice);
    return vec2(side, side);
  }
  // NaN would pass a clamp; it takes the smallest side instead.
  const auto side = [](float v) {
    return v >= kMinMapSide ? std::min(v, kMaxMapSide) : kMinMapSide;
  };
  return vec2(side(customSize.x), side(customSize.y));
}

bool makeNewMapAction(const std::string& folder, const std::string& typedName,
                      int32_t templateIndex, uint32_t seed, vec2 extent, AppAction& action,
                      std::string& error) {
  // Separators become dashes, so the typed name cannot lead out of the folder: "a/b" gives "a-b".
  const std::string name = sanitizeFileName(typedName);
  if (name.empty()) {
    error = "Please give the map a name.";
    return false;
  }
  const fs::path target = fs::path(folder) / (name + ".json");
  if (somethingAt(target)) {
    error = "A map called \"" + name + "\" already exists there.";
    return false;
  }
  // Cleared only after both checks, so a refusal leaves the caller's action untouched, and no
  // field of an earlier action survives a success.
  action = AppAction{};
  action.type = ActionNewMap;
  action.path = target.string();
  action.name = name;
  action.templateIndex = templateIndex;
  action.seed = static_cast<int32_t>(seed);  // the same 32 bits
  action.size = extent;
  return true;
}

bool makeNewProjectAction(const std::string& folder, const std::string& typedName,
                          AppAction& action, std::string& error) {
  const std::string name = sanitizeFileName(typedName);
  if (name.empty()) {
    error = "Please give the project a name.";
    return false;
  }
  const fs::path target = fs::path(folder) / name;
  if (somethingAt(target)) {
    error = "A folder called \"" + name + "\" already exists there.";
    return false;
  }
  action = AppAction{};
  action.type = ActionNewProject;
  action.path = target.string();
  action.name = name;
  return true;
}

vec2 templatePreviewExtent(vec2 extent) {
  return vec2(std::max(extent.x, kMinPreviewSide), std::max(extent.y, kMinPreviewSide));
}

bool takeTemplatePreviewKey(TemplatePreviewKey& key, uint32_t seed, vec2 extent) {
  // The raised extent is compared, not the typed one: going from 5 to 10 m gives 16 m both times
  // and rebuilds nothing.
  const vec2 e = templatePreviewExtent(extent);
  if (key.seed == seed && key.width == e.x && key.depth == e.y) return false;
  key = TemplatePreviewKey{seed, e.x, e.y};
  return true;
}

RgbaImage renderTemplatePreview(int32_t preset, uint32_t seed, vec2 extent) {
  const vec2 e = templatePreviewExtent(extent);
  Network net;
  Terrain& terrain = net.terrain;
  // At most 96 cells along the longer side keep the preview quick: 4096 m gives cells of about
  // 42.7 m, while 100 m stays at the 2 m minimum with 50 cells.
  terrain.cell = std::max(2.0f, std::max(e.x, e.y) / 96.0f);
  // Centres the terrain on the origin: a 4096 m side starts at -2048.
  terrain.originX = -e.x * 0.5f;
  terrain.originZ = -e.y * 0.5f;
  terrain.resize(e.x, e.y);
  generateTerrain(terrain, preset, static_cast<int32_t>(seed));
  return rasterizeMap(net, kTemplatePreviewPixels);
}

}  // namespace tarvane
