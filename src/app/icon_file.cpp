#include "app/icon_file.h"

#include <cstdint>
#include <vector>

#include "render/app_logo.h"
#include "render/rgba_image.h"

namespace tarvane {

namespace {

constexpr int32_t kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr size_t kIconCount = sizeof(kIconSizes) / sizeof(kIconSizes[0]);
constexpr size_t kHeaderBytes = 6;
constexpr size_t kDirectoryEntryBytes = 16;

void put16(std::string& out, uint32_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

bool buildIconFile(const std::string& artFolder, std::string& bytes, std::string* error) {
  std::vector<std::vector<uint8_t>> images(kIconCount);
  for (size_t i = 0; i < kIconCount; ++i) {
    if (!encodePng(renderAppIcon(kIconSizes[i], artFolder), images[i])) {
      if (error) *error = "cannot encode the " + std::to_string(kIconSizes[i]) + " px icon";
      return false;
    }
  }
  std::string out;
  put16(out, 0);  // reserved
  put16(out, 1);  // an icon, not a cursor
  put16(out, uint32_t(kIconCount));
  uint32_t offset = uint32_t(kHeaderBytes + kDirectoryEntryBytes * kIconCount);
  for (size_t i = 0; i < kIconCount; ++i) {
    // A width byte of 0 stands for 256.
    const uint8_t side = uint8_t(kIconSizes[i] & 0xFF);
    out.push_back(char(side));
    out.push_back(char(side));
    out.push_back(0);  // colour count
    out.push_back(0);  // reserved
    put16(out, 1);     // colour planes
    put16(out, 32);    // bits per pixel
    put32(out, uint32_t(images[i].size()));
    put32(out, offset);
    offset += uint32_t(images[i].size());
  }
  for (const std::vector<uint8_t>& png : images) out.append(png.begin(), png.end());
  bytes = std::move(out);
  return true;
}

}  // namespace tarvane
