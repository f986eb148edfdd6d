#pragma once

#include <cstddef>

namespace tarvane {

// The GLSL texts of every program, compiled into the program. Entry 0 is
// the fragment prelude of the lit programs (not a shader by itself); the lit
// fragment bodies (2, 4, 6, 12) start without a version line and are
// completed by fragmentSource; every other entry is a whole shader.
inline constexpr std::size_t kShaderCount = 27;

enum ShaderEntry : std::size_t {
  kPrelude = 0,
  kSolidVert = 1,
  kSolidFrag = 2,
  kDecalVert = 3,
  kDecalFrag = 4,
  kModelVert = 5,
  kModelFrag = 6,
  kModelDepthVert = 7,
  kModelDepthFrag = 8,
  kDepthVert = 9,
  kDepthFrag = 10,
  kWaterVert = 11,
  kWaterFrag = 12,
  kSkyVert = 13,
  kSkyFrag = 14,
  kGbufSolidFrag = 15,
  kGbufDecalFrag = 16,
  kGbufModelFrag = 17,
  kGbufWaterFrag = 18,
  kCompositeVert = 19,
  kCompositeFrag = 20,
  kUnderlayImageVert = 21,
  kUnderlayImageFrag = 22,
  kUnderlayPointVert = 23,
  kUnderlayPointFrag = 24,
  kLinesVert = 25,
  kLinesFrag = 26,
};

// The built-in text of one entry; "" past the table.
const char* shaderSource(std::size_t entry);

}  // namespace tarvane
