/*
 * Builds a Windows icon file in memory. All sizes are rendered and encoded first, because the
 * directory ahead of the pictures must state each one's length and position. The caller's bytes
 * are replaced only at the end, so a failure leaves them as they were.
 */
#include "app/icon_file.h"

#include <cstdint>
#include <vector>

#include "files/little_endian.h"
#include "render/app_logo.h"
#include "render/rgba_image.h"

namespace tarvane {

namespace {

constexpr int32_t kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr size_t kIconCount = sizeof(kIconSizes) / sizeof(kIconSizes[0]);
constexpr size_t kHeaderBytes = 6;
constexpr size_t kDirectoryEntryBytes = 16;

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
  putLe16(out, 0);  // reserved
  putLe16(out, 1);  // an icon, not a cursor
  putLe16(out, uint32_t(kIconCount));
  // The first picture follows the header and seven entries, at 6 + 16 * 7 = 118. Each entry moves
  // the offset on by its own picture's length, so the pictures must be appended in directory
  // order.
  uint32_t offset = uint32_t(kHeaderBytes + kDirectoryEntryBytes * kIconCount);
  for (size_t i = 0; i < kIconCount; ++i) {
    // A width byte of 0 stands for 256.
    const uint8_t side = uint8_t(kIconSizes[i] & 0xFF);
    out.push_back(char(side));
    out.push_back(char(side));
    out.push_back(0);  // colour count
    out.push_back(0);  // reserved
    putLe16(out, 1);   // colour planes
    putLe16(out, 32);  // bits per pixel
    putLe32(out, uint32_t(images[i].size()));
    putLe32(out, offset);
    offset += uint32_t(images[i].size());
  }
  for (const std::vector<uint8_t>& png : images) out.append(png.begin(), png.end());
  bytes = std::move(out);
  return true;
}

}  // namespace tarvane
