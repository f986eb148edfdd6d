#pragma once

// The block decompressors of the TIFF reader. Each works on one strip or
// tile; the caller cuts or pads the output to the block's expected size.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvane {

// TIFF's LZW (early change, most significant bit first). Stops once the
// expected size is reached. False on a code the dictionary cannot hold.
bool decodeLzw(const uint8_t* data, size_t length, std::vector<uint8_t>& out, size_t expected);
// Never fails: short input gives short output.
bool decodePackBits(const uint8_t* data, size_t length, std::vector<uint8_t>& out, size_t expected);
// A zlib stream inflated into at most the expected size (more output is
// cut there). False on a damaged stream.
bool decodeDeflate(const uint8_t* data, size_t length, std::vector<uint8_t>& out, size_t expected);

}  // namespace tarvane
