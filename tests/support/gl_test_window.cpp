/*
 * Keeps one hidden window and its GL context in gWindow, reads frames back from it and compares
 * pictures with reference PNGs. openTestWindow must succeed before readFramebuffer is used,
 * because it makes the context current on the calling thread and loads the GL functions. A picture
 * that fails compareWithPng goes through writeTestOutput into the output folder, and the message
 * carries its path.
 */
#include "support/gl_test_window.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tarvane {

namespace {
GLFWwindow* gWindow = nullptr;
}

bool openTestWindow(int32_t width, int32_t height, std::string* error) {
  if (!glfwInit()) {
    *error = "GLFW could not start (no display?)";
    return false;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  // macOS gives a core context of this version only when it is forward-compatible.
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  gWindow = glfwCreateWindow(width, height, "tarvane test", nullptr, nullptr);
  if (!gWindow) {
    *error = "no OpenGL 4.1 core window";
    glfwTerminate();
    return false;
  }
  glfwMakeContextCurrent(gWindow);
  if (gladLoadGL(reinterpret_cast<GLADloadfunc>(glfwGetProcAddress)) == 0) {
    *error = "the GL loader failed";
    // The window exists by now, so it must be destroyed too, not only GLFW shut down as above.
    closeTestWindow();
    return false;
  }
  return true;
}

void closeTestWindow() {
  if (gWindow) glfwDestroyWindow(gWindow);
  // Cleared so that a second close does not destroy the same window again.
  gWindow = nullptr;
  glfwTerminate();
}

RgbaImage readFramebuffer(int32_t width, int32_t height) {
  std::vector<uint8_t> bottomUp(std::size_t(width) * std::size_t(height) * 4);
  // bottomUp has no room for row padding: an alignment of 8 left by earlier drawing would stretch
  // a 3-pixel row from 12 to 16 bytes and overrun it.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(bottomUp.size());
  const std::size_t row = std::size_t(width) * 4;
  // GL returns the bottom row first: at height 200, output row 0 comes from row 199.
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(&image.pixels[std::size_t(y) * row], &bottomUp[std::size_t(height - 1 - y) * row],
                row);
  return image;
}

std::string testOutputFolder() {
  const char* env = std::getenv("TARVANE_TEST_OUTPUT");
  // An empty variable counts as unset.
  const std::filesystem::path folder = env && *env ? env : TARVANE_TEST_OUTPUT;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder.string();
}

std::string writeTestOutput(const RgbaImage& image, const std::string& name) {
  const std::string path = testOutputFolder() + "/" + name + ".png";
  image.savePng(path);
  return path;
}

ImageComparison compareWithPng(const RgbaImage& actual, const std::string& referencePng,
                               int32_t tolerance, double maxBadFraction, const std::string& name) {
  ImageComparison result;
  RgbaImage reference;
  if (!reference.load(referencePng)) {
    result.message = "cannot read the reference " + referencePng +
                     "; actual picture: " + writeTestOutput(actual, name + ".actual");
    return result;
  }
  // The loop below uses one index for both pixel buffers, so the sizes must match first.
  if (reference.width != actual.width || reference.height != actual.height) {
    result.message = "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
                     " differs from the reference's " + std::to_string(reference.width) + "x" +
                     std::to_string(reference.height) +
                     "; actual picture: " + writeTestOutput(actual, name + ".actual");
    return result;
  }
  // Red where a pixel is off, a faint grey copy of the reference elsewhere.
  RgbaImage diff = RgbaImage::filled(actual.width, actual.height, 0, 0, 0);
  for (std::size_t p = 0; p < actual.pixels.size(); p += 4) {
    // The largest channel difference decides, alpha included: differences 1, 3, 0, 0 give 3, which
    // is bad at tolerance 2.
    int32_t worst = 0;
    for (std::size_t c = 0; c < 4; ++c)
      worst = std::max(worst, std::abs(int32_t(actual.pixels[p + c]) - reference.pixels[p + c]));
    const uint8_t grey = uint8_t(reference.pixels[p] / 4);
    const bool bad = worst > tolerance;
    result.badPixels += bad;
    diff.pixels[p] = bad ? 255 : grey;
    diff.pixels[p + 1] = bad ? 0 : grey;
    diff.pixels[p + 2] = bad ? 0 : grey;
  }
  // At 320x200 a fraction of 0.25 allows 16000 bad pixels; 16001 fail.
  const double allowed = maxBadFraction * double(actual.width) * double(actual.height);
  result.same = double(result.badPixels) <= allowed;
  if (!result.same)
    result.message = std::to_string(result.badPixels) + " pixels differ by more than " +
                     std::to_string(tolerance) +
                     "; actual: " + writeTestOutput(actual, name + ".actual") +
                     ", difference: " + writeTestOutput(diff, name + ".diff");
  return result;
}

}  // namespace tarvane
