#pragma once

// The one entry that turns an underlay image file into a raster: TIFF
// through the TIFF reader, other images through stb_image; a world file and
// a .prj file beside it give what the file itself does not.

#include <cstdint>
#include <string>

#include "import/underlay_records.h"

namespace tarvane {

// The largest image file read: 400 megapixels of RGBA, uncompressed.
inline constexpr uint64_t kUnderlayFileMaxBytes = 1700000000;

// Reads the file as an image (RGBA) or elevation model (heights). Errors:
// "cannot read <path>: <reason>" (the system's, "not a regular file" or
// "too large (...)"), "cannot decode the image: <reason>", "image too
// large (over 400 megapixels)", "not enough memory to read <path>" or the
// TIFF reader's message. A missing or unreadable world or projection file
// is no error.
bool readRaster(const std::string& path, bool elevation, UnderlayRaster& out,
                std::string* error = nullptr);

}  // namespace tarvane
