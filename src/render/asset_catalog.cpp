/*
 * Turns a folder tree of model files into a sorted, searchable list. scanAssetFolder walks the
 * tree, drops files by extension, folder, path text and licence, and keeps one file per id in a
 * map; it then looks up previews, sorts, and builds the two indexes that AssetScan::find reads.
 * Those indexes hold positions in the entries vector, so they are filled after the sort, and
 * reordering the vector later would make them point at the wrong models. AssetCatalog wraps one
 * static scan and one static flag; the flag is read while scanning, so setting it has no effect on
 * a catalogue already built.
 */
#include "render/asset_catalog.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace tarvane {

namespace fs = std::filesystem;

namespace {

// Works on A to Z alone, so the result does not depend on the locale and the other bytes of a
// UTF-8 name pass through unchanged.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Rank of a model format: when one pack holds the same model twice, the lower
// rank wins. -1 for files that are no model.
int modelRank(const std::string& lowerExtension) {
  static const char* const formats[] = {".obj", ".glb", ".gltf", ".fbx", ".dae"};
  for (int i = 0; i < 5; ++i)
    if (lowerExtension == formats[i]) return i;
  return -1;
}

const AssetPack* packByFolder(const std::vector<AssetPack>& packs, const std::string& folder) {
  for (const AssetPack& p : packs)
    if (p.folder == folder) return &p;
  return nullptr;
}

// Folder of the pack shown under the given credits name; null when the table
// has no such pack, so an absent pack never matches the loose models' "".
const std::string* folderOfPack(const std::vector<AssetPack>& packs, const char* name) {
  for (const AssetPack& p : packs)
    if (p.name == name) return &p.folder;
  return nullptr;
}

// Null pointers, which folderOfPack gives for an absent pack, match nothing.
bool isOneOf(const std::string& folder, const std::vector<const std::string*>& folders) {
  for (const std::string* f : folders)
    if (f && *f == folder) return true;
  return false;
}

// The file currently holding an id, with its format rank so that a later file of the same id can
// be compared with it.
struct KeptModel {
  AssetEntry entry;
  int rank = 0;
};

}  // namespace

bool assetEntryLess(const AssetEntry& a, const AssetEntry& b) {
  if (a.packLabel != b.packLabel) return a.packLabel < b.packLabel;
  return lowerAscii(a.name) < lowerAscii(b.name);
}

int32_t AssetScan::find(const std::string& id) const {
  auto hit = idIndex.find(id);
  if (hit != idIndex.end()) return hit->second;
  // An id whose pack is unknown still resolves by its last part: "Old Pack/bench" finds a model
  // named "bench" in whichever pack owns that name.
  const size_t slash = id.rfind('/');
  auto named = nameIndex.find(slash == std::string::npos ? id : id.substr(slash + 1));
  return named != nameIndex.end() ? named->second : -1;
}

AssetScan scanAssetFolder(const std::string& folder, const std::vector<AssetPack>& packs,
                          bool allowUnverified) {
  AssetScan scan;
  scan.root = folder;

  // Animation libraries and texture folders ship files that look like models.
  static const std::string animationLibrary = "Universal Animation Library[Standard]";
  static const std::string textureFolder = "tex";
  // Compared with the first folder below the root, so a "tex" folder deeper inside a pack is not
  // excluded by this list. The pointers refer to statics and into packs, which outlives the call.
  const std::vector<const std::string*> neverModels = {&animationLibrary, &textureFolder,
                                                       folderOfPack(packs, "Road textures")};
  static const std::string natureKit = "Nature Kit (2.1)";
  const std::vector<const std::string*> preferredOwners = {folderOfPack(packs, "City: road props"),
                                                           &natureKit};

  std::error_code ec;
  // The root and the file paths are both made canonical, because lexically_relative compares text
  // and would not see through links or "..".
  const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
  std::map<std::string, KeptModel> kept;  // by id, so previews are looked up in id order
  if (!ec) {
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    // An error in ec ends the walk and keeps the models found so far. Errors on a single file go
    // to their own codes, so one bad file does not stop the rest.
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code statusError;
      if (!it->is_regular_file(statusError) || statusError) continue;
      const fs::path& path = it->path();
      const int rank = modelRank(lowerAscii(path.extension().string()));
      if (rank < 0) continue;

      std::error_code relError;
      fs::path relative = fs::weakly_canonical(path, relError);
      relative = relError ? fs::path() : relative.lexically_relative(root);
      // "Pack/obj/car.obj" gives "Pack"; "car.obj" directly in the root has no parent path and
      // gives an empty folder.
      const std::string packFolder =
          relative.has_parent_path() ? relative.begin()->string() : std::string();
      if (isOneOf(packFolder, neverModels)) continue;
      const std::string relativeText = relative.string();
      if (relativeText.find("FBX (Unreal") != std::string::npos) continue;
      // Drops animation clips, and anything named like "animal" with them.
      if (lowerAscii(relativeText).find("anim") != std::string::npos) continue;

      AssetEntry entry;
      entry.name = path.stem().string();
      // Subfolders and extension are left out of the id, so "Pack/obj/car.obj" and
      // "Pack/fbx/car.fbx" both become "Pack/car" and compete by rank below.
      entry.id = (packFolder.empty() ? std::string("misc") : packFolder) + "/" + entry.name;
      entry.packFolder = packFolder;
      entry.filePath = relativeText;

      const AssetPack* pack = packByFolder(packs, packFolder);
      const bool verified = pack && pack->verified;
      // A folder absent from the pack table counts as unverified too. The test follows the filters
      // above, so a folder is reported as skipped only if it holds a file that passed them.
      if (!verified && !allowUnverified) {
        auto& skipped = scan.skippedPacks;
        if (std::find(skipped.begin(), skipped.end(), packFolder) == skipped.end())
          skipped.push_back(packFolder);
        continue;
      }
      if (pack) {
        entry.packLabel = pack->name;
        entry.scale = pack->scale;
      }
      if (entry.packLabel.empty()) entry.packLabel = packFolder;
      if (!verified) entry.packLabel += " (unverified license)";

      const std::string id = entry.id;  // named before the entry moves
      // The lower rank replaces the higher whichever is met first: "car.fbx" (3) gives way to
      // "car.obj" (0). At equal rank the file met first stays.
      auto found = kept.find(id);
      if (found == kept.end())
        kept.emplace(id, KeptModel{std::move(entry), rank});
      else if (rank < found->second.rank)
        found->second = KeptModel{std::move(entry), rank};
    }
  }

  for (auto& [id, model] : kept) {
    AssetEntry& entry = model.entry;
    // Joined as text: a loose model's candidates ("/Previews/...") stay inside the root.
    const std::string candidates[] = {
        entry.packFolder + "/Previews/" + entry.name + ".png",
        entry.packFolder + "/Isometric/" + entry.name + "_NE.png",
    };
    // The first existing candidate wins, so Previews goes before Isometric. A failed check counts
    // as not existing.
    for (const std::string& candidate : candidates) {
      std::error_code existsError;
      if (fs::exists(fs::path(folder + "/" + candidate), existsError)) {
        entry.previewPath = candidate;
        break;
      }
    }
    scan.entries.push_back(std::move(entry));
  }

  // Stable, so entries equal in label and name keep their id order from run to run.
  std::stable_sort(scan.entries.begin(), scan.entries.end(), assetEntryLess);
  for (size_t i = 0; i < scan.entries.size(); ++i) {
    const AssetEntry& entry = scan.entries[i];
    const int32_t index = static_cast<int32_t>(i);
    scan.idIndex[entry.id] = index;
    // A preferred pack overwrites the name and the others only fill a gap, so it wins whether it
    // sorts earlier or later. Among other packs the first in display order keeps the name.
    if (isOneOf(entry.packFolder, preferredOwners))
      scan.nameIndex[entry.name] = index;
    else
      scan.nameIndex.emplace(entry.name, index);
  }
  return scan;
}

namespace {

// Created on first use; until a scan fills it, entries() is empty and find() gives -1.
AssetScan& catalogue() {
  static AssetScan scan;
  return scan;
}

bool& allowUnverifiedFlag() {
  static bool allow = false;
  return allow;
}

}  // namespace

void AssetCatalog::scan(const std::string& folder) {
  // Replaces the whole catalogue, so positions and references to single entries taken earlier no
  // longer hold.
  catalogue() = scanAssetFolder(folder, packs(), allowUnverifiedFlag());
}

const std::vector<AssetEntry>& AssetCatalog::entries() { return catalogue().entries; }

int32_t AssetCatalog::find(const std::string& id) { return catalogue().find(id); }

const std::string& AssetCatalog::root() { return catalogue().root; }

const std::vector<AssetPack>& AssetCatalog::packs() { return assetPackTable(); }

std::vector<std::string> AssetCatalog::skippedPacks() { return catalogue().skippedPacks; }

bool AssetCatalog::allowUnverified() { return allowUnverifiedFlag(); }

void AssetCatalog::setAllowUnverified(bool allow) { allowUnverifiedFlag() = allow; }

}  // namespace tarvane
