#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/catalog.h"

namespace tarvane {

// The 3D models a map can place, one entry per model file under the assets
// folder. Map files name a prop's model by the entry's id, so ids and the
// lookup rules below are part of the map format's meaning.

// The folder of the city street-kit pack, whose Textures folder the renderer
// reads; it also marks a resource root found from the working directory.
inline constexpr const char* kStreetKitFolder = "City Street Kit";
// Its textures folder relative to the assets folder: the renderer's surface
// and street-decal textures, which the scene export refers to as well.
inline std::string streetKitTexturesFolder() {
  return std::string(kStreetKitFolder) + "/Textures/";
}

struct AssetEntry {
  std::string id;           // packFolder (or "misc" for loose models) + "/" + name
  std::string name;         // file name without its extension, as on disk
  std::string packFolder;   // first folder below the assets folder; empty for loose models
  std::string packLabel;    // credits name (or the folder), " (unverified license)" appended
  std::string filePath;     // relative to the assets folder
  float scale = 1.0f;       // brings the model to metres
  std::string previewPath;  // relative to the assets folder; empty: none
};

// Display order: pack label, then the lower-cased name, both by bytes.
bool assetEntryLess(const AssetEntry& a, const AssetEntry& b);

// What one scan of an assets folder found.
struct AssetScan {
  std::string root;
  std::vector<AssetEntry> entries;
  std::unordered_map<std::string, int32_t> idIndex;
  std::unordered_map<std::string, int32_t> nameIndex;  // preferred packs win a shared name
  std::vector<std::string> skippedPacks;               // unverified pack folders, each once

  // Position of the entry with that id; else of the entry whose name equals
  // the text after the last "/"; else -1.
  int32_t find(const std::string& id) const;
};

// Walks the folder and builds the catalogue against the given pack table. A
// missing or unreadable folder gives an empty scan.
AssetScan scanAssetFolder(const std::string& folder, const std::vector<AssetPack>& packs,
                          bool allowUnverified);

// The process-wide catalogue. Filled once before the first frame (or at the
// start of a windowless command), then only read, from any thread, unlocked.
struct AssetCatalog {
  static void scan(const std::string& folder);
  static const std::vector<AssetEntry>& entries();
  static int32_t find(const std::string& id);
  static const std::string& root();
  static const std::vector<AssetPack>& packs();
  static std::vector<std::string> skippedPacks();
  // Whether packs without a verified licence are scanned; off until set.
  static bool allowUnverified();
  static void setAllowUnverified(bool allow);
};

}  // namespace tarvane
