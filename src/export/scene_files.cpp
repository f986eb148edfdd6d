#include "export/scene_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <system_error>

#include "export/scene_model.h"

namespace tarvane {

namespace fs = std::filesystem;

std::string textureFolderName(const std::string& outputPath) {
  return fs::path(outputPath).stem().string() + "_textures";
}

std::string besideOutput(const std::string& outputPath, const std::string& name) {
  return (fs::path(outputPath).parent_path() / name).string();
}

void sceneTextureFiles(const ExportScene& scene, const std::string& outputPath,
                       TextureNaming naming, std::vector<std::string>& relative,
                       std::vector<FileText>& files) {
  const std::string folderName = textureFolderName(outputPath);
  const std::string folder = besideOutput(outputPath, folderName);
  relative.assign(scene.images.size(), std::string());
  std::map<std::string, int32_t> taken;  // name + "." + extension -> uses so far
  for (size_t i = 0; i < scene.images.size(); ++i) {
    const ModelTexture& image = scene.images[i];
    std::vector<uint8_t> bytes;
    std::string ext;
    if (!image.imageBytes(bytes, ext) || bytes.empty()) continue;
    std::string fileName;
    if (naming == TextureNaming::Indexed) {
      fileName = "tex" + std::to_string(i) + "_" +
                 sanitizeName(fs::path(image.key).stem().string()) + "." + ext;
    } else {
      const std::string base = image.filePath.empty() ? "embedded" + std::to_string(i)
                                                      : fs::path(image.filePath).stem().string();
      const std::string name = sanitizeName(base);
      const int32_t n = taken[name + "." + ext]++;
      fileName = n == 0 ? name + "." + ext : name + "_" + std::to_string(n + 1) + "." + ext;
    }
    relative[i] = folderName + "/" + fileName;
    files.push_back({(fs::path(folder) / fileName).string(),
                     std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
  }
}

bool writeSceneFiles(const std::vector<FileText>& files, const std::string& outputPath,
                     std::string* error) {
  const fs::path folder = besideOutput(outputPath, textureFolderName(outputPath));
  const bool textures = std::any_of(files.begin(), files.end(), [&](const FileText& f) {
    return fs::path(f.path).parent_path() == folder;
  });
  std::vector<std::string> made;
  if (textures) {
    std::error_code ec;
    if (!makeFolders(folder.string(), made, ec)) {
      removeMadeFolders(made);
      if (error) *error = "cannot create " + folder.string() + ": " + ec.message();
      return false;
    }
  }
  if (!replaceFiles(files, error)) {
    removeMadeFolders(made);
    return false;
  }
  return true;
}

}  // namespace tarvane

namespace tarvane {

void appendGeneral(std::string& out, double value, int precision) {
  static const double kPow10[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  // The fixed style of "%.<p>g" for floats, the common case of the scene
  // writers, rounded as printf does (see appendFixed): at most 8 decimals
  // keep the product of a float exact in a double.
  const double a = std::fabs(value);
  if (precision >= 1 && precision <= 5 && std::isfinite(value) && a >= 1e-4 && a < 1e5 &&
      double(float(value)) == value) {
    int32_t exponent = 0;  // of the style-E form after rounding
    if (a >= 1.0)
      while (exponent < 5 && a >= kPow10[exponent + 1]) ++exponent;
    else
      while (exponent > -4 && a < 1.0 / kPow10[-exponent]) --exponent;
    int32_t decimals = precision - 1 - exponent;
    const uint64_t low = uint64_t(kPow10[precision - 1]), high = uint64_t(kPow10[precision]);
    uint64_t n = 0;
    for (int pass = 0; pass < 3; ++pass) {
      if (decimals < 0 || decimals > 8) break;
      n = uint64_t(std::nearbyint(a * kPow10[decimals]));
      if (n >= high) {
        --decimals;
        ++exponent;
      } else if (n < low) {
        ++decimals;
        --exponent;
      } else {
        break;
      }
    }
    if (decimals >= 0 && decimals <= 8 && n >= low && n < high && exponent >= -4 &&
        exponent < precision) {
      char buf[40];
      char* const end = buf + sizeof buf;
      char* p = end;
      bool fraction = false;  // trailing zeros of the fraction are dropped
      for (int i = 0; i < decimals; ++i, n /= 10) {
        const char digit = char('0' + n % 10);
        if (fraction || digit != '0') {
          *--p = digit;
          fraction = true;
        }
      }
      if (fraction) *--p = '.';
      do {
        *--p = char('0' + n % 10);
        n /= 10;
      } while (n != 0);
      if (std::signbit(value)) *--p = '-';
      out.append(p, end);
      return;
    }
  }
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
  out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

}  // namespace tarvane
