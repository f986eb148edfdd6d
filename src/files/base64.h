#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

// Base64 with the standard alphabet and "=" padding, no line breaks: the
// coding of the map file's terrain arrays.
std::string base64Encode(const uint8_t* data, size_t size);
// Lenient: skips every character outside the alphabet ("=", white space and
// line breaks included) and drops leftover bits, so it never fails; a cut
// text gives fewer bytes.
std::vector<uint8_t> base64Decode(const std::string& text);

}  // namespace tarvane
