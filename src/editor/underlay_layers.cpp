/*
 * Keeps three lists in step by index: the map's underlays with their placement, the contents read
 * from their files, and the GPU records. The editing functions change the map and mark what became
 * stale. Once per update chooseUnderlayRebuild matches the files to the map, compares a signature
 * with the last one and decides between nothing, the meshes alone and everything. underlayUpload
 * then prepares the data of one underlay at a time for the renderer, and relies on that matching
 * having been done first.
 */
#include "editor/underlay_layers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "editor/editor.h"
#include "editor/history.h"
#include "editor/status_selection_modes.h"
#include "import/las_reader.h"
#include "import/underlay_place.h"
#include "import/underlay_raster.h"

namespace tarvane {

namespace {

namespace fs = std::filesystem;

constexpr double kUnderlayPi = 3.14159265358979;
constexpr float kApplyStatusSeconds = 5.0f;

// The signature's own FNV-1a start; any fixed value serves.
constexpr uint64_t kUnderlaySignatureBasis = 0x14650fb0739d0383ull;
constexpr uint64_t kUnderlaySignaturePrime = 0x100000001b3ull;

// The hash so far is passed in and returned, so chained calls act as one hash over all the bytes
// in order, and reordering the underlays changes the result.
uint64_t signatureBytes(uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * kUnderlaySignaturePrime;
  return h;
}

// The placement, kind, colouring, height offset and path of each underlay,
// and the identity of the terrain's heights: what the drawing is built from.
uint64_t underlaysSignature(const Network& map) {
  uint64_t h = kUnderlaySignatureBasis;
  for (const Underlay& u : map.underlays) {
    h = signatureBytes(h, u.affine.data(), sizeof(double) * 6);
    // Opacity, visibility and point size are left out because chooseUnderlayRebuild copies them
    // without a rebuild. The sizes are written as numbers, so they must be kept in step with the
    // fields' widths.
    h = signatureBytes(h, &u.kind, 4);
    h = signatureBytes(h, &u.colourBy, 4);
    h = signatureBytes(h, &u.heightOffset, 4);
    h = signatureBytes(h, u.path.data(), u.path.size());
  }
  // Only the address of the height array is hashed, not its contents. Heights edited in place
  // leave it unchanged and are noticed through the edit counter instead.
  const uint64_t heights = uint64_t(reinterpret_cast<uintptr_t>(map.terrain.heights.data()));
  return signatureBytes(h, &heights, 8);
}

std::string lowerExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  // tolower is undefined for negative values, which a plain char can hold for bytes outside ASCII,
  // hence the cast.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The error_code overload does not throw for a failed query; a path that cannot be checked counts
// as absent.
bool existsQuietly(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

GpuUnderlay freshGpuUnderlay() {
  GpuUnderlay g;
  g.opacity = 0.7f;
  g.pointSize = 2.0f;
  return g;
}

}  // namespace

// Both file-reading methods go through these two members, so replacing a member changes how files
// are read without touching either method.
UnderlayReaders::UnderlayReaders()
    : raster([](const std::string& path, bool elevation, UnderlayRaster& out, std::string* error) {
        return readRaster(path, elevation, out, error);
      }),
      las([](const std::string& path, uint64_t limit, PointCloud& out, std::string* error) {
        return readLas(path, limit, out, error);
      }) {}

// Adds an underlay from the file; a failed read adds nothing and says why.
void Editor::addUnderlay(const std::string& path) {
  const std::string ext = lowerExtension(path);
  std::error_code ec;
  // If the absolute path cannot be formed, the path is kept as it was given.
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  Underlay u;
  u.name = fs::path(path).filename().string();
  u.path = absolute.lexically_normal().string();
  UnderlayFile file;
  std::string error;
  bool ok = false;
  if (ext == ".las" || ext == ".laz") {
    u.kind = 2;
    ok = underlayLayers.underlayReaders.las(u.path, kUnderlayMaxPoints, file.cloud, &error);
    if (ok) {
      u.colourBy = file.cloud.hasColours ? 3 : 0;
      u.opacity = 1.0f;
    }
  } else {
    ok = underlayLayers.underlayReaders.raster(u.path, false, file.raster, &error);
    // A raster is first read as a picture. If it may hold elevations it is read again as heights,
    // which replace the picture; a failure of that second read makes the whole add fail.
    if (ok && file.raster.elevationCandidate) {
      u.kind = 1;
      UnderlayRaster heights;
      ok = underlayLayers.underlayReaders.raster(u.path, true, heights, &error);
      if (ok) file.raster = std::move(heights);
    }
    if (ok) placeUnderlayRaster(network, file.raster, u.affine, &u.note);
  }
  // Leaving here, before pushUndo, means a failed read adds no undo step and does not mark the map
  // as changed.
  if (!ok) {
    setStatus(*this, "Cannot add " + u.name + ": " + error, kUnderlayStatusSeconds);
    return;
  }
  file.path = u.path;
  // Taken before the lists change, so the step holds the map without the new underlay.
  pushUndo();
  // The message is put together before u and file are moved into the lists, since it reads from
  // both.
  std::string text = u.name + " added";
  if (!u.note.empty())
    text += ": " + u.note;
  else if (!file.message.empty())
    text += ": " + file.message;
  network.underlays.push_back(std::move(u));
  // The contents go in at the same index as the underlay, so the next sync finds a match and does
  // not read the file again.
  underlayLayers.underlayFiles.push_back(std::move(file));
  underlayLayers.underlaysChanged = true;
  dirty = true;
  georeferenceOpen = true;
  setStatus(*this, text, kUnderlayStatusSeconds);
}

// Reads the files of underlays that have no entry yet; drops the others.
void Editor::syncUnderlayFiles() {
  // A different count is a change in itself: when the last underlay is removed, the remaining ones
  // all match in place and nothing else would show it.
  bool changed = underlayLayers.underlayFiles.size() != network.underlays.size();
  std::vector<UnderlayFile> fresh;
  fresh.reserve(network.underlays.size());
  // Entries still unmatched, in their old order.
  std::vector<bool> taken(underlayLayers.underlayFiles.size(), false);
  // The search starts at the first entry not yet taken, so an unchanged order matches at once.
  // With files A, B, C and underlays A, C, A matches entry 0, then C is found at 2 while the first
  // free entry is 1, which marks a change; B is dropped with the old list.
  size_t firstFree = 0;
  for (const Underlay& u : network.underlays) {
    while (firstFree < taken.size() && taken[firstFree]) ++firstFree;
    size_t found = underlayLayers.underlayFiles.size();
    // Skipping taken entries gives two underlays with the same path an entry each; if only one is
    // there, the second is read from disk.
    for (size_t k = firstFree; k < underlayLayers.underlayFiles.size(); ++k)
      if (!taken[k] && underlayLayers.underlayFiles[k].path == u.path) {
        found = k;
        break;
      }
    if (found < underlayLayers.underlayFiles.size()) {
      if (found != firstFree) changed = true;
      taken[found] = true;
      fresh.push_back(std::move(underlayLayers.underlayFiles[found]));
      continue;
    }
    changed = true;
    UnderlayFile file;
    // The entry keeps the stored path even when the file is read from elsewhere, because the next
    // sync matches on the stored path.
    file.path = u.path;
    const std::string from = resolveUnderlayPath(u);
    std::string error;
    const bool ok =
        u.kind == 2
            ? underlayLayers.underlayReaders.las(from, kUnderlayMaxPoints, file.cloud, &error)
            : underlayLayers.underlayReaders.raster(from, u.kind == 1, file.raster, &error);
    // A failed read still gets an entry. It keeps the indices aligned and stops the file from
    // being tried again on every update.
    if (!ok) {
      file.message = "not found or unreadable: " + error;
      file.failed = true;
    }
    fresh.push_back(std::move(file));
  }
  underlayLayers.underlayFiles = std::move(fresh);
  if (changed) underlayLayers.underlaysChanged = true;
}

// The stored path, or the file of that name beside the open map.
std::string Editor::resolveUnderlayPath(const Underlay& underlay) const {
  if (existsQuietly(underlay.path)) return underlay.path;
  if (!documentPath.empty()) {
    // With the map at /maps/town.osm, a missing /old/photo.png is looked for as /maps/photo.png.
    const fs::path candidate =
        fs::path(documentPath).parent_path() / fs::path(underlay.path).filename();
    if (existsQuietly(candidate.string())) return candidate.string();
  }
  // When neither place has the file, the stored path is returned, so the reader that is given it
  // reports the error.
  return underlay.path;
}

void removeUnderlay(Editor& editor, size_t index) {
  if (index >= editor.network.underlays.size()) return;
  editor.pushUndo();
  editor.network.underlays.erase(editor.network.underlays.begin() + std::ptrdiff_t(index));
  editor.dirty = true;
  // The contents are not erased here; the next syncUnderlayFiles finds no underlay for them and
  // drops them.
  editor.underlayLayers.underlaysChanged = true;
}

void placeUnderlayAt(Editor& editor, size_t index, const float centre[2], float metresPerPixel,
                     float rotation, bool fieldStep) {
  if (index >= editor.network.underlays.size() ||
      index >= editor.underlayLayers.underlayFiles.size())
    return;
  takeEditStep(editor, fieldStep);
  Underlay& u = editor.network.underlays[index];
  const UnderlayRaster& raster = editor.underlayLayers.underlayFiles[index].raster;
  // Held as doubles so that halving an odd size keeps its half: a width of 5 gives 2.5.
  const double w = raster.width, rh = raster.height;
  const float m = metresPerPixel;
  std::array<double, 6>& a = u.affine;
  const double t = double(rotation) * kUnderlayPi / 180.0;
  // Elements 1 and 4 are the x and y step for one pixel across, and 2 and 5 the step for one row
  // down. At rotation 0 they are m, 0, 0 and m.
  a[1] = m * std::cos(t);
  a[4] = m * std::sin(t);
  a[2] = -m * std::sin(t);
  a[5] = m * std::cos(t);
  // Solved so that the middle of the picture lands on the centre. For 200 by 100 pixels at 0.5
  // metres, no rotation and centre (10, 20), the origin is 10 - 50 = -40 and 20 - 25 = -5.
  a[0] = centre[0] - w / 2 * a[1] - rh / 2 * a[2];
  a[3] = centre[1] - w / 2 * a[4] - rh / 2 * a[5];
  // The note describes the earlier placement, which no longer holds. The changed affine alters the
  // signature, so underlaysChanged need not be set.
  u.note.clear();
  editor.dirty = true;
}

void applyUnderlayToTerrain(Editor& editor, size_t index) {
  if (index >= editor.network.underlays.size() ||
      index >= editor.underlayLayers.underlayFiles.size())
    return;
  editor.pushUndo();
  const Underlay& u = editor.network.underlays[index];
  const UnderlayRaster& raster = editor.underlayLayers.underlayFiles[index].raster;
  // The height of a valid origin is taken off the underlay's own offset: an offset of 2 with an
  // origin at 100 passes -98. The subtraction is done in double before narrowing to float.
  const double base = editor.network.geoOrigin.valid ? editor.network.geoOrigin.height0 : 0.0;
  const int32_t n = applyElevationToTerrain(editor.network, raster, u.affine,
                                            float(double(u.heightOffset) - base));
  editor.geoCache.allDirty = true;
  editor.geoCache.terrainDirty = true;
  setStatus(editor,
            std::to_string(n) + " terrain points set from " + u.name +
                " (roads keep their heights; undo to take it back)",
            kApplyStatusSeconds);
  editor.dirty = true;
}

UnderlayRebuild chooseUnderlayRebuild(Editor& editor, bool buttonDown,
                                      std::vector<GpuUnderlay>& released) {
  // Must come first: it may set underlaysChanged, which is tested below, and it lines the files up
  // with the underlays for the index lookups.
  editor.syncUnderlayFiles();
  const uint64_t signature = underlaysSignature(editor.network);
  // While the button is held, edits do not rebuild the meshes. The stamp stays old meanwhile, so
  // the rebuild follows on the first call after release.
  const bool terrainMoved =
      editor.editCounter != editor.underlayLayers.underlayEditStamp && !buttonDown;
  UnderlayRebuild choice = UnderlayKeep;
  if (signature != editor.underlayLayers.underlaySignature ||
      editor.underlayLayers.underlaysChanged) {
    editor.underlayLayers.underlaysChanged = false;
    // The old records are moved out for the caller to release, because their GPU resources would
    // be lost if the list were simply overwritten.
    released = std::move(editor.underlayLayers.gpuUnderlays);
    editor.underlayLayers.gpuUnderlays.assign(editor.network.underlays.size(), freshGpuUnderlay());
    choice = UnderlayAll;
  } else if (terrainMoved) {
    choice = UnderlayMeshes;
  }
  // A full rebuild covers a terrain change as well, so both marks are updated whichever was
  // chosen.
  if (choice != UnderlayKeep) {
    editor.underlayLayers.underlaySignature = signature;
    editor.underlayLayers.underlayEditStamp = editor.editCounter;
  }
  // Visibility, opacity and point size follow every frame without a rebuild.
  for (size_t i = 0;
       i < editor.underlayLayers.gpuUnderlays.size() && i < editor.network.underlays.size(); ++i) {
    const Underlay& u = editor.network.underlays[i];
    GpuUnderlay& g = editor.underlayLayers.gpuUnderlays[i];
    // An underlay whose file could not be read stays hidden whatever its own setting says.
    g.visible = u.visible && !(i < editor.underlayLayers.underlayFiles.size() &&
                               editor.underlayLayers.underlayFiles[i].failed);
    g.opacity = u.opacity;
    g.pointSize = u.pointSize;
  }
  return choice;
}

UnderlayUpload underlayUpload(Editor& editor, size_t index, bool full) {
  UnderlayUpload up;
  if (index >= editor.network.underlays.size() ||
      index >= editor.underlayLayers.underlayFiles.size())
    return up;
  const Underlay& u = editor.network.underlays[index];
  UnderlayFile& file = editor.underlayLayers.underlayFiles[index];
  if (file.failed) return up;
  if (u.kind == 2) {
    // Points are placed only in a full rebuild; a change of meshes alone leaves the uploaded cloud
    // as it is.
    if (!full) return up;
    up.kind = 1;
    placeUnderlayPoints(editor.network, file.cloud, up.points, &file.message);
    // The offset is added before the colours are computed, so the colouring is given the raised
    // points.
    for (vec3& p : up.points) p.y += u.heightOffset;
    up.colours = underlayPointColours(file.cloud, up.points, u.colourBy);
    return up;
  }
  const UnderlayRaster& raster = file.raster;
  if (raster.width <= 0) return up;
  up.kind = 0;
  // The grid is rebuilt in both kinds of rebuild, since it is draped over the terrain.
  up.grid = drapeUnderlayGrid(editor.network.terrain, raster.width, raster.height, u.affine);
  const bool hasTexture = index < editor.underlayLayers.gpuUnderlays.size() &&
                          editor.underlayLayers.gpuUnderlays[index].texture != 0;
  // With a texture already in place, a rebuild of the meshes sends only the grid and spares the
  // shading and scaling of the picture.
  if (!full && hasTexture) return up;
  up.withPicture = true;
  // The length of the step across gives metres per pixel at any rotation: steps of 0.3 and 0.4
  // give 0.5.
  if (u.kind == 1) up.ownPixels = hillshadeElevation(raster, std::hypot(u.affine[1], u.affine[4]));
  const std::vector<uint8_t>& picture = u.kind == 1 ? up.ownPixels : raster.pixels;
  // The longer side decides. The scaled copy belongs to the upload, and downscaleRgba also sets
  // the width and height that go with it.
  if (std::max(raster.width, raster.height) > kUnderlayTextureLimit) {
    up.ownPixels = downscaleRgba(picture, raster.width, raster.height, kUnderlayTextureLimit,
                                 up.width, up.height);
  } else {
    up.width = raster.width;
    up.height = raster.height;
    // Only a pointer to the raster's pixels is kept, which spares a copy. It is valid while
    // underlayFiles stays unchanged, so the upload must be used before the next sync. Shaded
    // heights are already in ownPixels.
    if (u.kind != 1) up.borrowed = &raster.pixels;
  }
  return up;
}

}  // namespace tarvane
