#pragma once

#include <string>

namespace tarvane {

// Pack folders the program ships, each under the assets folder with a
// licence file and a row in the asset-pack table.
inline constexpr const char* kStreetPropsFolder = "Street Props";
inline constexpr const char* kVegetationFolder = "Vegetation";
inline constexpr const char* kPackLicenceFile = "License.txt";

// Where the layout takes what it does not draw itself.
struct LayoutSources {
  std::string samples;        // the source tree's sample maps, copied whole
  std::string fonts;          // Debian's Open Sans folder
  std::string fontCopyright;  // Debian's copyright file of those fonts
  std::string licences;       // the system's licence texts (CC0-1.0, Apache-2.0)
};

// Lays out a whole resource root: "assets" with the street kit's textures
// and the street-prop and vegetation packs, "resources" with the fonts and
// the samples. The same sources give the same bytes. False with a reason at
// the first file that cannot be made.
bool layOutResources(const std::string& root, const LayoutSources& sources, std::string* error);

}  // namespace tarvane
