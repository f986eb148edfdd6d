/*
 * Works out the anisotropy level from an override text, the renderer's name and the driver's
 * limit; the override is looked at first, so it can lift a software rasteriser above 1.
 */
#include "render/anisotropy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/lower_case.h"

namespace tarvane {

bool isSoftwareRasteriser(const std::string& glRenderer) {
  const std::string name = lowerCased(glRenderer);
  // swrast calls itself "Software Rasterizer".
  for (const char* part : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (name.find(part) != std::string::npos) return true;
  return false;
}

AnisotropyChoice chooseAnisotropy(const std::string& glRenderer, const char* setting,
                                  float driverMax) {
  const float most = std::isfinite(driverMax) && driverMax > 1.0f ? driverMax : 1.0f;
  AnisotropyChoice choice;
  if (setting) {
    char* end = nullptr;
    const float value = std::strtof(setting, &end);
    // With no leading number strtof leaves end at setting, so "fast" falls through to the default,
    // while "8x" reads as 8 and "0" is raised to 1.
    if (end != setting && std::isfinite(value)) {
      choice.level = std::min(std::clamp(value, 1.0f, 16.0f), most);
      return choice;
    }
  }
  if (isSoftwareRasteriser(glRenderer)) {
    choice.softwareCapped = true;
    return choice;
  }
  choice.level = std::min(16.0f, most);
  return choice;
}

}  // namespace tarvane
