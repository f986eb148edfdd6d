/*
 * Serves the constant sign, speed and asset-pack tables, and maps a sign kind with its speed to a
 * square of the sign atlas. Each table is a static local, filled on the first call and handed out
 * by reference. A row's position in the sign table is its kind number, which signAtlasCell turns
 * into a cell and signAtlasRect into texture coordinates. The layout follows from the table sizes,
 * so an added sign or speed moves cells.
 */
#include "model/catalog.h"

#include <cmath>

namespace tarvane {

const std::vector<SignKind>& signKinds() {
  // Row order matters: inserting a row renumbers the kinds after it, and row 0 shares its cell
  // with unknown kinds.
  static const std::vector<SignKind> table = {
      {"stop", "Stop", "Priority", "206", "-1", false, 0},
      {"give_way", "Give way", "Priority", "205", "-1", false, 1},
      {"priority_road", "Priority road", "Priority", "306", "-1", false, 2},
      {"end_priority_road", "End of priority road", "Priority", "307", "-1", false, 2},
      {"priority_next", "Priority at next junction", "Priority", "301", "-1", false, 4},
      {"speed_limit", "Speed limit", "Speed", "274", "-1", true, 3},
      {"end_speed_limit", "End of speed limit", "Speed", "278", "-1", true, 3},
      {"no_entry", "No entry", "Prohibition", "267", "-1", false, 3},
      {"no_vehicles", "No vehicles", "Prohibition", "250", "-1", false, 3},
      {"no_overtaking", "No overtaking", "Prohibition", "276", "-1", false, 3},
      {"no_stopping", "No stopping", "Prohibition", "283", "-1", false, 3},
      {"no_parking", "No parking", "Prohibition", "286", "-1", false, 3},
      {"ahead_only", "Ahead only", "Instruction", "209", "30", false, 3},
      {"turn_left", "Turn left", "Instruction", "209", "10", false, 3},
      {"turn_right", "Turn right", "Instruction", "209", "20", false, 3},
      {"keep_right", "Keep right", "Instruction", "222", "-1", false, 3},
      {"roundabout", "Roundabout", "Instruction", "215", "-1", false, 3},
      {"one_way", "One way", "Information", "220", "20", false, 6},
      {"pedestrian_crossing", "Pedestrian crossing", "Information", "350", "10", false, 5},
      {"parking", "Parking", "Information", "314", "-1", false, 5},
      {"danger", "Danger", "Warning", "101", "-1", false, 4},
      {"pedestrians", "Pedestrians", "Warning", "133", "10", false, 4},
      {"children", "Children", "Warning", "136", "10", false, 4},
      {"cyclists", "Cyclists", "Warning", "138", "10", false, 4},
      {"road_works", "Road works", "Warning", "123", "-1", false, 4},
      {"signals_ahead", "Traffic signals ahead", "Warning", "131", "-1", false, 4},
      {"traffic_light", "Traffic light", "Signals", "1000001", "-1", false, 7},
  };
  return table;
}

// The -1 for an unknown key may go straight into signAtlasCell, where it ends in cell 0, the stop
// sign.
int32_t signKindIndex(const std::string& key) {
  const auto& table = signKinds();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].key == key) return static_cast<int32_t>(i);
  return -1;
}

const std::vector<int32_t>& speedLimitChoices() {
  // Keep the speeds ascending: on a tie signAtlasCell keeps the earlier entry, which is the lower
  // speed only in this order.
  static const std::vector<int32_t> values = {10, 20, 30,  40,  50,  60, 70,
                                              80, 90, 100, 110, 120, 130};
  return values;
}

int32_t signAtlasColumns() {
  const int32_t cells = int32_t(signKinds().size() + 2 * speedLimitChoices().size());
  // Finds the smallest square that holds all cells: 27 signs and 2 * 13 speeds make 53, 7 * 7 is
  // too few, so n ends at 8 with 11 cells left over.
  int32_t n = 0;
  while (n * n < cells) ++n;
  return n;
}

int32_t signAtlasCell(int32_t kind, float value) {
  const std::vector<SignKind>& kinds = signKinds();
  const int32_t k = int32_t(kinds.size());
  if (kind < 0 || kind >= k) return 0;
  const std::string& key = kinds[size_t(kind)].key;
  // The speed signs are told by key, not by hasValue; renaming either key in the table would send
  // that sign to its own row's cell.
  const bool limit = key == "speed_limit";
  if (!limit && key != "end_speed_limit") return kind;
  const std::vector<int32_t>& speeds = speedLimitChoices();
  // A value that is no number loses every comparison below and so leaves entry 0, the speed 10.
  size_t best = 0;
  for (size_t i = 1; i < speeds.size(); ++i)
    if (std::fabs(float(speeds[i]) - value) < std::fabs(float(speeds[best]) - value)) best = i;
  // Both speed blocks follow the kind cells: at 50, entry 4, a speed limit gets 27 + 4 = 31 and
  // its end sign 27 + 13 + 4 = 44.
  return k + (limit ? 0 : int32_t(speeds.size())) + int32_t(best);
}

glm::vec4 signAtlasRect(int32_t kind, float value) {
  const int32_t n = signAtlasColumns();
  const int32_t cell = signAtlasCell(kind, value);
  const float step = 1.0f / float(n);
  // With 8 columns, cell 31 is column 7 of row 3, which gives (0.875, 0.375, 0.125, 0.125).
  return glm::vec4(float(cell % n) * step, float(cell / n) * step, step, step);
}

const std::vector<AssetPack>& assetPackTable() {
  // Packs shipped with the program get a row each, before the catch-all for
  // loose models under the assets folder. The shipped packs are made for the
  // program (laid out at build time) and free to reuse in exported scenes.
  static const char* const kCc0 = "CC0 1.0 (public domain)";
  static const char* const kCc0Url = "https://creativecommons.org/publicdomain/zero/1.0/";
  static const char* const kOwnWork = "Tarvane contributors";
  // The first seven members are strings filled by position, so two swapped texts would still
  // compile.
  static const std::vector<AssetPack> table = {
      {"City Street Kit", "Road textures", kOwnWork, kCc0, kCc0Url, "City Street Kit/License.txt",
       "Ground textures and road markings by the Tarvane contributors (CC0)", true, 1.0f},
      {"Street Props", "City: road props", kOwnWork, kCc0, kCc0Url, "Street Props/License.txt",
       "Street lights and traffic lights by the Tarvane contributors (CC0)", true, 1.0f},
      {"Vegetation", "Vegetation", kOwnWork, kCc0, kCc0Url, "Vegetation/License.txt",
       "Trees and bushes by the Tarvane contributors (CC0)", true, 1.0f},
      {"tarvane-car", "Vehicles: the drive's car", kOwnWork, kCc0, kCc0Url,
       "tarvane-car/License.txt", "The drive's car by the Tarvane contributors (CC0)", true, 1.0f},
      {"", "Misc", "unknown", "Unverified (no license)", "", "", "", false, 1.0f},
  };
  return table;
}

}  // namespace tarvane
