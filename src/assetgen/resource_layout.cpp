/*
 * Builds a whole resource root on disk from drawn images, generated models and files copied from
 * the system. layOutResources first checks that each source exists, then makes the pack folders
 * and runs the layout steps in a fixed order. Each step returns false at its first failure and
 * passes the reason up through the error string, which may be null. Reading helpers report failure
 * as empty content, so callers test for emptiness. Nothing is rolled back: files written before a
 * failure stay on disk.
 */
#include "assetgen/resource_layout.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "assetgen/car_models.h"
#include "assetgen/decal_atlas.h"
#include "assetgen/ground_textures.h"
#include "assetgen/prop_models.h"
#include "files/replace_file.h"
#include "render/asset_catalog.h"
#include "render/model_texture.h"

namespace fs = std::filesystem;

namespace tarvane {

namespace {

bool makeFolder(const fs::path& folder, std::string* error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // An error counts only when the folder is still not there afterwards, so a folder that exists by
  // now is accepted whatever the call reported.
  if (ec && !fs::is_directory(folder)) {
    if (error) *error = "cannot create " + folder.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
  // The string serves as a plain byte container. Building it from iterators keeps zero bytes,
  // which PNG and font files contain.
  return replaceFile(path.string(), std::string(bytes.begin(), bytes.end()), error);
}

bool writePng(const fs::path& path, const RgbaImage& image, std::string* error) {
  std::vector<uint8_t> png;
  // The picture is encoded in memory first, so a failed encoding leaves any file already at the
  // path untouched.
  if (!encodePng(image, png)) {
    if (error) *error = "cannot encode " + path.string();
    return false;
  }
  return writeBytes(path, png, error);
}

bool copyFile(const fs::path& from, const fs::path& to, std::string* error) {
  const std::vector<uint8_t> bytes = readFileBytes(from.string());
  // An empty result means failure here, so a source file of zero length is refused as well, and
  // copyTree then stops at it.
  if (bytes.empty()) {
    if (error) *error = "cannot read " + from.string();
    return false;
  }
  return writeBytes(to, bytes, error);
}

// Returns an empty string on failure; callers must test for that, since there is no separate
// success flag.
std::string readText(const fs::path& path, std::string* error) {
  const std::vector<uint8_t> bytes = readFileBytes(path.string());
  if (bytes.empty() && error) *error = "cannot read " + path.string();
  return std::string(bytes.begin(), bytes.end());
}

// The text in "what" becomes the subject of the first sentence and is followed by " were made for
// Tarvane", so it must be a plural phrase without a full stop. The licence is read before anything
// is written, so a missing text leaves no half-made file.
bool writeCc0Licence(const fs::path& pack, const std::string& what, const LayoutSources& sources,
                     std::string* error) {
  const std::string cc0 = readText(fs::path(sources.licences) / "CC0-1.0", error);
  if (cc0.empty()) return false;
  const std::string text = what +
                           " were made for Tarvane by its contributors and are dedicated to the "
                           "public domain under CC0 1.0 Universal: use them for anything, "
                           "exported scenes included, with no attribution required.\n\n" +
                           cc0;
  return replaceFile((pack / kPackLicenceFile).string(), text, error);
}

// The OBJ refers to its MTL by bare file name, so both must lie in the same folder under the same
// stem: a model "tree_default" gives tree_default.obj and tree_default.mtl. The folder must exist
// already.
bool writeModels(const fs::path& pack, const std::vector<NamedModel>& models, std::string* error) {
  for (const NamedModel& m : models) {
    if (!replaceFile((pack / (m.name + ".obj")).string(), m.model.objText(m.name + ".mtl"),
                     error) ||
        !replaceFile((pack / (m.name + ".mtl")).string(), m.model.mtlText(), error))
      return false;
  }
  return true;
}

bool layOutStreetKit(const fs::path& assets, const LayoutSources& sources, std::string* error) {
  const fs::path kit = assets / kStreetKitFolder;
  const fs::path textures = kit / "Textures";
  if (!makeFolder(textures, error)) return false;
  const int32_t size = kGroundTextureSize;
  // The table holds functions rather than images, so each picture is drawn only when the loop
  // reaches it and is released before the next. The lambdas capture size by reference, so they
  // must not outlive this function.
  const std::pair<const char*, std::function<RgbaImage()>> ground[] = {
      {"T_Concrete_Asphalt_BaseColor.png", [&] { return asphaltBaseColor(size); }},
      {"T_Concrete_BaseColor.png", [&] { return concreteBaseColor(size); }},
      {"T_Dirt_BaseColor.png", [&] { return dirtBaseColor(size); }},
      {"T_Concrete_Normal.png", [&] { return concreteNormal(size); }},
      {"T_Dirt_Normal.png", [&] { return dirtNormal(size); }},
  };
  for (const auto& [name, make] : ground)
    if (!writePng(textures / name, make(), error)) return false;

  RgbaImage atlas;
  if (!makeDecalAtlas((fs::path(sources.fonts) / "OpenSans-Bold.ttf").string(), atlas, error) ||
      !writePng(textures / "T_Street_Decals.png", atlas, error))
    return false;
  return writeCc0Licence(kit, "The ground textures and road-marking pictures of this pack", sources,
                         error);
}

bool layOutFonts(const fs::path& resources, const LayoutSources& sources, std::string* error) {
  const fs::path fonts = resources / "fonts";
  if (!makeFolder(fonts, error)) return false;
  // Debian spells the semibold face "Semibold"; the program asks for "SemiBold".
  const std::pair<const char*, const char*> files[] = {
      {"OpenSans-Regular.ttf", "OpenSans-Regular.ttf"},
      {"OpenSans-Semibold.ttf", "OpenSans-SemiBold.ttf"},
      {"OpenSans-Bold.ttf", "OpenSans-Bold.ttf"},
  };
  for (const auto& [from, to] : files)
    if (!copyFile(fs::path(sources.fonts) / from, fonts / to, error)) return false;
  // Both texts are read before either is tested, so if both fail the error names the Apache
  // licence, the later of the two.
  const std::string copyright = readText(sources.fontCopyright, error);
  const std::string apache = readText(fs::path(sources.licences) / "Apache-2.0", error);
  if (copyright.empty() || apache.empty()) return false;
  return replaceFile(
      (fonts / "LICENSE-OpenSans.txt").string(),
      "Open Sans, as packaged by Debian (fonts-open-sans).\n\n" + copyright + "\n\n" + apache,
      error);
}

bool writeNotices(const fs::path& root, const LayoutSources& sources, std::string* error) {
  const std::string cc0 = readText(fs::path(sources.licences) / "CC0-1.0", error);
  const std::string apache = readText(fs::path(sources.licences) / "Apache-2.0", error);
  if (cc0.empty() || apache.empty()) return false;
  std::string text =
      "# Third-party notices\n\n"
      "Tarvane ships and links the work of others. Each section below names it and gives its "
      "copyright and license as its Debian package states them; the texts of the Apache License "
      "2.0 and of CC0 1.0, which several of them refer to, follow at the end.\n\n"
      "## Tarvane's asset packs (City Street Kit, Street Props, Vegetation, tarvane-car)\n\n"
      "Made for Tarvane by its contributors and dedicated to the public domain under CC0 1.0 "
      "Universal (text below).\n\n";
  for (const NoticeSource& source : noticeSources()) {
    const std::string copyright =
        readText(fs::path(sources.packageDocs) / source.package / "copyright", error);
    if (copyright.empty()) return false;
    // The closing fence must start on its own line, so a newline is added only where the text
    // lacks one: "abc" gains one, "abc\n" does not. Calling back() needs the emptiness test above.
    text += std::string("## ") + source.title + "\n\nFrom the Debian package " + source.package +
            ":\n\n```\n" + copyright + (copyright.back() == '\n' ? "" : "\n") + "```\n\n";
  }
  text += "## Apache License 2.0\n\n```\n" + apache + "```\n\n## CC0 1.0 Universal\n\n```\n" + cc0 +
          "```\n";
  return replaceFile((root / kNoticesFile).string(), text, error);
}

// Copies the regular files below the folder, in a fixed (sorted) order.
bool copyTree(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  std::vector<fs::path> files;
  // A failed step of the walk ends the loop, and ec afterwards tells that from reaching the end
  // normally.
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  if (ec) {
    if (error) *error = "cannot read " + from.string() + ": " + ec.message();
    return false;
  }
  // Directory iteration order is unspecified, so without the sort the copying order, and the file
  // named in an error, could differ between machines.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    // The path below the source folder is kept: with from = "samples", the file "samples/a/b.txt"
    // goes to "a/b.txt" under the target. Folders are made only as parents of files, so empty ones
    // are not reproduced.
    const fs::path target = to / fs::relative(file, from);
    if (!makeFolder(target.parent_path(), error) || !copyFile(file, target, error)) return false;
  }
  return true;
}

// Every source is checked before anything is drawn, so a missing one fails
// at once rather than after the textures.
bool sourcesExist(const LayoutSources& sources, std::string* error) {
  const fs::path fonts(sources.fonts), licences(sources.licences);
  const fs::path needed[] = {fonts / "OpenSans-Regular.ttf",
                             fonts / "OpenSans-Semibold.ttf",
                             fonts / "OpenSans-Bold.ttf",
                             sources.fontCopyright,
                             licences / "CC0-1.0",
                             licences / "Apache-2.0",
                             sources.samples};
  std::vector<fs::path> all(std::begin(needed), std::end(needed));
  for (const NoticeSource& source : noticeSources())
    all.push_back(fs::path(sources.packageDocs) / source.package / "copyright");
  for (const fs::path& path : all) {
    std::error_code ec;
    // With an error code, exists returns false when the path cannot be examined, so that is
    // reported as missing too. Only presence is tested here; contents are checked when the file is
    // read.
    if (!fs::exists(path, ec)) {
      if (error) *error = "missing " + path.string();
      return false;
    }
  }
  return true;
}

}  // namespace

const std::vector<NoticeSource>& noticeSources() {
  static const std::vector<NoticeSource> sources = {
      {"Open Sans typeface", "fonts-open-sans"},
      {"GLFW", "libglfw3"},
      {"Dear ImGui", "libimgui-dev"},
      {"GLM", "libglm-dev"},
      {"stb_image, stb_image_write, stb_truetype", "libstb-dev"},
      {"JSON for Modern C++", "nlohmann-json3-dev"},
      {"Open Asset Import Library (assimp)", "libassimp5"},
      {"zlib", "zlib1g"},
      {"pugixml", "libpugixml1v5"},
      {"libcurl", "libcurl4"},
      {"glad (OpenGL loader)", "python3-glad"},
  };
  return sources;
}

bool layOutResources(const std::string& root, const LayoutSources& sources, std::string* error) {
  if (!sourcesExist(sources, error)) return false;
  const fs::path assets = fs::path(root) / "assets";
  const fs::path resources = fs::path(root) / "resources";
  const fs::path props = assets / kStreetPropsFolder;
  const fs::path vegetation = assets / kVegetationFolder;
  const fs::path car = assets / kCarPackFolder;
  // The chain runs left to right and stops at the first false. The three pack folders come first
  // because writeModels and writeCc0Licence do not create folders; the street kit, font and sample
  // steps make their own.
  return makeFolder(props, error) && makeFolder(vegetation, error) && makeFolder(car, error) &&
         layOutStreetKit(assets, sources, error) && writeModels(props, streetPropModels(), error) &&
         writeCc0Licence(props, "The street-light and traffic-light models of this pack", sources,
                         error) &&
         writeModels(vegetation, vegetationModels(), error) &&
         writeCc0Licence(vegetation, "The tree and bush models of this pack", sources, error) &&
         writeModels(car, carModels(), error) &&
         writeCc0Licence(car, "The car body and wheel models of this pack", sources, error) &&
         layOutFonts(resources, sources, error) &&
         copyTree(sources.samples, resources / "samples", error) &&
         writeNotices(fs::path(root), sources, error);
}

}  // namespace tarvane
