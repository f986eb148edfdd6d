#include "files/base64.h"

#include <array>

#include "model/enums.h"

namespace {

// Value of each byte in the alphabet, -1 outside it.
std::array<int8_t, 256> makeDecodeTable() {
  std::array<int8_t, 256> table;
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(base64Alphabet[i])] = static_cast<int8_t>(i);
  return table;
}

}  // namespace

std::string base64Encode(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve(4 * ((size + 2) / 3));
  const char* abc = base64Alphabet;
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t g = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out.push_back(abc[(g >> 18) & 63]);
    out.push_back(abc[(g >> 12) & 63]);
    out.push_back(abc[(g >> 6) & 63]);
    out.push_back(abc[g & 63]);
  }
  const size_t rest = size - i;
  if (rest == 1) {
    const uint32_t g = uint32_t{data[i]} << 16;
    out.push_back(abc[(g >> 18) & 63]);
    out.push_back(abc[(g >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    const uint32_t g = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
    out.push_back(abc[(g >> 18) & 63]);
    out.push_back(abc[(g >> 12) & 63]);
    out.push_back(abc[(g >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::vector<uint8_t> base64Decode(const std::string& text) {
  static const std::array<int8_t, 256> table = makeDecodeTable();
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int8_t v = table[static_cast<uint8_t>(c)];
    if (v < 0) continue;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}
