#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

// One texture a loaded model refers to: a file on disk, a compressed image
// embedded in the model, or raw embedded pixels (exactly one of filePath,
// bytes and pixels is filled). Never changed after loading.
struct ModelTexture {
  std::string key;              // resolved path, or model path + "#" + texture path when embedded
  std::string filePath;         // resolved texture file; empty when embedded
  std::vector<uint8_t> bytes;   // embedded compressed file image
  std::string formatHint;       // assimp's hint for bytes ("png", "jpg", "dds" ...)
  std::vector<uint8_t> pixels;  // embedded raw RGBA, top row first
  int32_t width = 0;            // of pixels
  int32_t height = 0;

  // The texture as RGBA pixels, top row first; decoded anew on every call.
  bool decodePixels(std::vector<uint8_t>& out, int32_t& outWidth, int32_t& outHeight) const;
  // The texture as a PNG or JPEG file image and its extension ("png" or
  // "jpg"); PNG and JPEG travel unchanged, anything else is encoded as PNG.
  bool imageBytes(std::vector<uint8_t>& out, std::string& extension) const;
};

// Reads a whole DDS file: DXT1, DXT3, DXT5 or 32-bit uncompressed, first
// image only, sizes 1 to 16384. The output may be resized on failure.
bool readDds(const std::vector<uint8_t>& data, std::vector<uint8_t>& out, int32_t& width,
             int32_t& height);

// The 8-byte colour part of one block into 16 RGBA texels (row by row);
// four-colour mode forced for DXT3 and DXT5.
void decodeBc1Block(const uint8_t* block, uint8_t texels[64], bool forceFourColour);

// The whole file as raw bytes, through the bounded opener (at most a
// document's bound); empty when it cannot be read.
std::vector<uint8_t> readFileBytes(const std::string& path);

}  // namespace tarvane
