#pragma once

#include <string>

namespace tarvane {

// The anisotropic filtering the renderer gives its textures.
struct AnisotropyChoice {
  float level = 1.0f;
  bool softwareCapped = false;  // held at 1 because the rasteriser is software
};

// The driver's renderer text names a rasteriser that runs on the processor
// (Mesa's llvmpipe, softpipe or swrast), case-insensitively.
bool isSoftwareRasteriser(const std::string& glRenderer);

// setting is TARVANE_ANISOTROPY (null when unset): a number, held to 1..16,
// wins; without one, 16, or 1 on a software rasteriser, where each sample
// is filtered on the processor and 16x costs more than the rest of a frame.
// Never above the driver's maximum (1 when that is below 1 or no number).
AnisotropyChoice chooseAnisotropy(const std::string& glRenderer, const char* setting,
                                  float driverMax);

}  // namespace tarvane
