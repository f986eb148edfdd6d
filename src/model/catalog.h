#pragma once

#include <cstdint>
#include <glm/vec4.hpp>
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
  int32_t shape = 0;       // 0 octagon, 1 inverted triangle, 2 diamond, 3 circle, 4 triangle,
                           // 5 square, 6 oblong, 7 signal head
};

const std::vector<SignKind>& signKinds();
// Index of the first row whose key equals the text byte for byte, or -1.
int32_t signKindIndex(const std::string& key);
const std::vector<int32_t>& speedLimitChoices();

// The sign atlas: one square cell per sign kind (drawn with the value 50),
// then one per speed of "speed_limit" and one per speed of
// "end_speed_limit", row by row in a square of signAtlasColumns() cells.
int32_t signAtlasColumns();
// The cell of a kind and value: the speed kinds take the nearest speed (the
// lower one on a tie), every other kind its own row; a kind outside the
// catalogue gives cell 0.
int32_t signAtlasCell(int32_t kind, float value);
// (u, v, width, height) of that cell in texture units, v from the top.
glm::vec4 signAtlasRect(int32_t kind, float value);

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
