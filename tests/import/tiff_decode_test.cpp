#include "import/tiff_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace tarvane;

namespace {

// TIFF's LZW as writers produce it: a Clear first, early change, an End of
// information last unless left out.
struct LzwBits {
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int used = 0;
  void put(uint32_t code, int width) {
    acc = (acc << width) | code;
    used += width;
    while (used >= 8) {
      bytes.push_back(uint8_t(acc >> (used - 8)));
      used -= 8;
    }
    acc &= (1u << used) - 1;
  }
  std::vector<uint8_t> done() {
    if (used > 0) bytes.push_back(uint8_t(acc << (8 - used)));
    return bytes;
  }
};

std::vector<uint8_t> lzwEncode(const std::vector<uint8_t>& data, bool withEnd = true) {
  LzwBits out;
  int width = 9;
  out.put(256, width);
  std::map<std::string, uint32_t> dict;
  uint32_t next = 258;
  std::string w;
  auto codeOf = [&](const std::string& s) {
    return s.size() == 1 ? uint32_t(uint8_t(s[0])) : dict.at(s);
  };
  for (uint8_t c : data) {
    std::string wc = w + char(c);
    if (w.empty() || wc.size() == 1 || dict.count(wc)) {
      w = wc;
      continue;
    }
    out.put(codeOf(w), width);
    dict[wc] = next++;
    if (next >= (1u << width)) ++width;
    w = std::string(1, char(c));
    if (next >= 4093) {  // dictionary full: start over
      out.put(256, width);
      dict.clear();
      next = 258;
      width = 9;
    }
  }
  if (!w.empty()) {
    out.put(codeOf(w), width);
    if (++next >= (1u << width)) ++width;
  }
  if (withEnd) out.put(257, width);
  return out.done();
}

std::vector<uint8_t> tiffZlibCompress(const std::vector<uint8_t>& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, data.data(), uLong(data.size()));
  out.resize(size);
  return out;
}

std::vector<uint8_t> tiffRandomBytes(size_t n, uint32_t seed, int alphabet) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(gen() % uint32_t(alphabet));
  return v;
}

}  // namespace

TEST(TiffDecode, LzwRoundTrips) {
  const std::vector<uint8_t> inputs[] = {
      {},
      {'A'},
      std::vector<uint8_t>(3000, 'a'),  // codes that name the entry being defined
      tiffRandomBytes(20000, 1, 3),     // past 12 bits: the writer clears the dictionary
      tiffRandomBytes(5000, 2, 256),
  };
  for (const auto& input : inputs) {
    for (bool withEnd : {true, false}) {
      std::vector<uint8_t> out;
      ASSERT_TRUE(decodeLzw(lzwEncode(input, withEnd).data(), lzwEncode(input, withEnd).size(), out,
                            input.size()));
      EXPECT_EQ(out, input) << input.size() << " bytes, end code " << withEnd;
    }
  }
}

TEST(TiffDecode, LzwFailsOnCodesTheDictionaryCannotHold) {
  // Clear, then 258 with no previous string.
  LzwBits a;
  a.put(256, 9);
  a.put(258, 9);
  // A code past the dictionary's next entry.
  LzwBits b;
  b.put(256, 9);
  b.put('x', 9);
  b.put(300, 9);
  for (LzwBits* bits : {&a, &b}) {
    const auto data = bits->done();
    std::vector<uint8_t> out;
    EXPECT_FALSE(decodeLzw(data.data(), data.size(), out, 100));
  }
}

TEST(TiffDecode, LzwStopsAtTheExpectedSize) {
  // A block complete after 64 bytes, followed by codes that would fail.
  std::vector<uint8_t> data = lzwEncode(tiffRandomBytes(64, 3, 256), false);
  data.push_back(0xff);
  data.push_back(0xff);
  std::vector<uint8_t> out;
  EXPECT_TRUE(decodeLzw(data.data(), data.size(), out, 64));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 64), tiffRandomBytes(64, 3, 256));
}

TEST(TiffDecode, PackBits) {
  const struct {
    std::vector<uint8_t> in;
    size_t expected;
    std::vector<uint8_t> out;
  } cases[] = {
      {{0xfd, 0x41}, 10, {0x41, 0x41, 0x41, 0x41}},
      {{0x02, 1, 2, 3}, 10, {1, 2, 3}},
      {{0x80, 0x00, 9}, 10, {9}},
      {{0x05, 1, 2}, 10, {1, 2}},        // literal run cut by the end of the data
      {{0x01, 7, 7, 0xfe}, 10, {7, 7}},  // a run whose byte is missing
      {{0xfd, 0x41, 0xfd, 0x42}, 4, {0x41, 0x41, 0x41, 0x41}},  // stops once complete
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(decodePackBits(c.in.data(), c.in.size(), out, c.expected));
    EXPECT_EQ(out, c.out);
  }
}

TEST(TiffDecode, DeflateWithinTheBlockSize) {
  const std::vector<uint8_t> data = tiffRandomBytes(10000, 4, 16);
  std::vector<uint8_t> out;
  const auto z = tiffZlibCompress(data);
  ASSERT_TRUE(decodeDeflate(z.data(), z.size(), out, data.size()));
  EXPECT_EQ(out, data);

  // A last strip shorter than a full one.
  ASSERT_TRUE(decodeDeflate(z.data(), z.size(), out, data.size() * 2));
  EXPECT_EQ(out, data);

  // Ten megabytes of zeros into a block of 100 bytes: cut there, never inflated whole.
  const auto zeros = tiffZlibCompress(std::vector<uint8_t>(10 << 20, 0));
  ASSERT_TRUE(decodeDeflate(zeros.data(), zeros.size(), out, 100));
  EXPECT_EQ(out, std::vector<uint8_t>(100, 0));

  // No zlib header, and a block of the reserved type.
  std::vector<uint8_t> bare(z.begin() + 2, z.end());
  EXPECT_FALSE(decodeDeflate(bare.data(), bare.size(), out, data.size()));
  std::vector<uint8_t> bad = z;
  bad[2] |= 0x06;
  EXPECT_FALSE(decodeDeflate(bad.data(), bad.size(), out, data.size()));
}
