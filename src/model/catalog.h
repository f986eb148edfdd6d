#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

// Process-wide catalogue tables: road signs, speed-limit choices and the
// credits of the asset packs. Built once, read-only afterwards, so any
// thread may read them.

struct SignKind {
  std::string key;       // the sign's name in map files: lower_snake
  std::string name;      // label
  std::string category;  // label of its group
  std::string odrType;
  std::string odrSubtype;  // "-1": no subtype
  bool hasValue = false;   // shows Sign::value (a speed)
  int32_t shape = 0;  // 0 octagon, 1 inverted triangle, 2 diamond, 3 circle, 4 triangle,
                      // 5 square, 6 oblong, 7 signal head
};

const std::vector<SignKind>& signKinds();
// Index of the first row whose key equals the text byte for byte, or -1.
int32_t signKindIndex(const std::string& key);
const std::vector<int32_t>& speedLimitChoices();

struct AssetPack {
  std::string folder;  // under the assets folder; empty for the catch-all row
  std::string name;
  std::string author;
  std::string licence;
  std::string url;
  std::string licenceFile;  // relative to the assets folder
  std::string attribution;
  bool verified = false;
  float scale = 1.0f;  // brings the pack's models to metres
};

// The asset-pack table; its last row is the catch-all for loose models.
const std::vector<AssetPack>& assetPackTable();

}  // namespace tarvane
