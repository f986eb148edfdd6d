/*
 * Runs chooseAnisotropy over a table of renderer names, settings and driver limits and checks the
 * filter level and the software cap it reports. A setting that is a number wins over the
 * renderer's name and is held between 1 and the driver's limit; otherwise software renderers get 1
 * and others the limit.
 */
#include "render/anisotropy.h"

#include <gtest/gtest.h>

using namespace tarvane;

TEST(Anisotropy, SoftwareRasterisersFilterAt1UnlessTheSettingSaysOtherwise) {
  const std::string llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
  const std::string hardware = "NVIDIA GeForce RTX 3060/PCIe/SSE2";
  const struct {
    std::string renderer;
    const char* setting;
    float driverMax;
    float level;
    // Tells that the renderer's name forced level 1: hardware with the setting "0" also ends at 1,
    // yet is not capped.
    bool capped;
  } cases[] = {
      {llvmpipe, nullptr, 16.0f, 1.0f, true},
      {"softpipe", nullptr, 16.0f, 1.0f, true},
      {"Software Rasterizer", nullptr, 16.0f, 1.0f, true},
      {"Mesa swrast", nullptr, 16.0f, 1.0f, true},
      {"LLVMPIPE", nullptr, 16.0f, 1.0f, true},
      {llvmpipe, "4", 16.0f, 4.0f, false},
      {llvmpipe, "16", 16.0f, 16.0f, false},
      {llvmpipe, "no number", 16.0f, 1.0f, true},
      {hardware, nullptr, 16.0f, 16.0f, false},
      {hardware, nullptr, 8.0f, 8.0f, false},
      {hardware, nullptr, 0.0f, 1.0f, false},
      {hardware, "2.5", 16.0f, 2.5f, false},
      {hardware, "0", 16.0f, 1.0f, false},
      {hardware, "64", 16.0f, 16.0f, false},
      {hardware, "8", 4.0f, 4.0f, false},
      {hardware, "nan", 16.0f, 16.0f, false},
      {hardware, "", 16.0f, 16.0f, false},
      {"", nullptr, 16.0f, 16.0f, false},
  };
  for (const auto& c : cases) {
    // A null setting cannot be appended to a std::string, so it is shown as "unset".
    SCOPED_TRACE(c.renderer + " / " + (c.setting ? c.setting : "unset"));
    const AnisotropyChoice choice = chooseAnisotropy(c.renderer, c.setting, c.driverMax);
    EXPECT_FLOAT_EQ(choice.level, c.level);
    EXPECT_EQ(choice.softwareCapped, c.capped);
  }
}
