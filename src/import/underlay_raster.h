#pragma once

// The one entry that turns an underlay image file into a raster: TIFF
// through the TIFF reader, other images through stb_image; a world file and
// a .prj file beside it give what the file itself does not.

#include <cstdint>
#include <string>
#include <vector>

#include "import/underlay_records.h"

namespace tarvane {

// The whole file, byte for byte; false when it cannot be read or is empty.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out);

// Reads the file as an image (RGBA) or elevation model (heights). Errors:
// "cannot read <path>", "cannot decode the image: <reason>", "image too
// large (over 400 megapixels)" or the TIFF reader's message. A missing or
// unreadable world or projection file is no error.
bool readRaster(const std::string& path, bool elevation, UnderlayRaster& out,
                std::string* error = nullptr);

}  // namespace tarvane
