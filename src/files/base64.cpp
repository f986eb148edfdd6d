/*
 * Turns bytes into base64 text and back, three bytes to four characters. Encoding indexes the
 * shared alphabet; decoding uses the reverse table, built from that alphabet on the first call.
 */
#include "files/base64.h"

#include <array>

#include "model/enums.h"

namespace tarvane {

namespace {

// Value of each byte in the alphabet, -1 outside it.
std::array<int8_t, 256> makeDecodeTable() {
  std::array<int8_t, 256> table;
  table.fill(-1);
  for (int i = 0; i < 64; ++i)
    table[static_cast<uint8_t>(base64Alphabet[i])] = static_cast<int8_t>(i);
  return table;
}

}  // namespace

std::string base64Encode(const uint8_t* data, size_t size) {
  // Filling with "=" up front means padding is simply what the last group leaves alone: 4 bytes
  // give 8 characters, the last two "=".
  std::string out(4 * ((size + 2) / 3), '=');
  const char* abc = base64Alphabet;
  char* o = out.data();
  size_t i = 0;
  for (; i + 3 <= size; i += 3, o += 4) {
    const uint32_t g = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    o[0] = abc[(g >> 18) & 63];
    o[1] = abc[(g >> 12) & 63];
    o[2] = abc[(g >> 6) & 63];
    o[3] = abc[g & 63];
  }
  // A last group of one or two bytes keeps its "=" padding.
  if (const size_t rest = size - i; rest > 0) {
    const uint32_t g = (uint32_t{data[i]} << 16) | (rest == 2 ? uint32_t{data[i + 1]} << 8 : 0);
    o[0] = abc[(g >> 18) & 63];
    o[1] = abc[(g >> 12) & 63];
    if (rest == 2) o[2] = abc[(g >> 6) & 63];
  }
  return out;
}

std::vector<uint8_t> base64Decode(const std::string& text) {
  static const std::array<int8_t, 256> table = makeDecodeTable();
  // An upper bound, trimmed at the end: 7 characters reserve 6 bytes and yield 5.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  uint8_t* o = out.data();
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int8_t v = table[static_cast<uint8_t>(c)];
    if (v < 0) continue;
    // bits counts the bits not yet written; over four characters it runs 6, 4, 2, 0. Older bits
    // just shift out of the unsigned acc.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *o++ = static_cast<uint8_t>((acc >> bits) & 0xFF);
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

}  // namespace tarvane
