#pragma once

#include <cstdint>
#include <string>

#include "render/rgba_image.h"

namespace tarvane {

// The one hidden GLFW window with a 4.1 core context and the glad loader
// that a windowed test binary draws into. Opened by the binary's main before
// any test runs, closed after the last; without a display the binary fails.
bool openTestWindow(int32_t width, int32_t height, std::string* error);
void closeTestWindow();

// Reads width x height pixels from the bottom-left corner of the bound read
// framebuffer; rows come back top row first (flipped in our own buffer).
RgbaImage readFramebuffer(int32_t width, int32_t height);

// Writes an image as PNG into the test output folder and returns the path.
std::string writeTestOutput(const RgbaImage& image, const std::string& name);
std::string testOutputFolder();

// Tolerant picture comparison: at most maxBadFraction of the pixels may
// differ by more than tolerance in any channel. On failure the actual
// picture and a difference picture go to the test output folder and the
// message names them.
struct ImageComparison {
  bool same = false;
  int64_t badPixels = 0;
  std::string message;
};
ImageComparison compareWithPng(const RgbaImage& actual, const std::string& referencePng,
                               int32_t tolerance, double maxBadFraction, const std::string& name);

}  // namespace tarvane
