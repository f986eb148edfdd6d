#pragma once

#include <string>
#include <vector>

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
  std::string packageDocs;    // Debian's package documentation, with each copyright file
};

// The notices file at the resource root: the licence texts of everything
// the program ships or links.
inline constexpr const char* kNoticesFile = "THIRD_PARTY_NOTICES.md";

// One section of the notices file: a library or font and the Debian package
// whose copyright file carries its licence.
struct NoticeSource {
  const char* title;
  const char* package;
};
const std::vector<NoticeSource>& noticeSources();

// Lays out a whole resource root: "assets" with the street kit's textures
// and the street-prop, vegetation and car packs, "resources" with the fonts and
// the samples, and the notices file. The same sources give the same bytes. False with a reason at
// the first file that cannot be made.
bool layOutResources(const std::string& root, const LayoutSources& sources, std::string* error);

}  // namespace tarvane
